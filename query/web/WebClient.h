// The client's connection for WebQuery: HTTP/1.1 or HTTPS over libcurl, one connection kept
// alive for every request of the client. The same deadline model as TcpClient: resolving,
// connecting and the TLS handshake within the connect timeout, then each wait for bytes (to
// send the request or to receive its reply) within the read timeout, and the whole reply within
// its time limit, counted from the moment the request is about to go out; the reply's size is
// bounded too. Synchronous, on the caller's thread.
//
// The API key travels in the "x-api-key" header alone, never in a URL, and is masked in the
// traffic log. Over HTTPS the server's certificate is checked on every connection the client
// makes, before its first request goes out on it: against the system's CA store, a CA file,
// or a pinned SHA-256 fingerprint. No redirect is followed, no proxy taken from the
// environment, and an HTTPS client speaks nothing but HTTPS.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <kestrin/KestrinTS3.h>
#include "query/web/WebReply.h"
#include "query/web/WebRequest.h"

namespace kestrin {

class TrafficLog;

struct TWebClientOptions {
    bool Https = false;
    std::string Host;  // a name or an address; an IPv6 address with or without brackets
    uint16_t Port = 0;
    std::string ApiKey;
    // HTTPS: a PEM file of the CAs to trust instead of the system's store.
    std::string CaFile;
    // HTTPS: the SHA-256 fingerprint the server's certificate must have (see
    // ParseCertFingerprint for the forms); set, it replaces the CA check.
    std::string CertFingerprint;
    std::chrono::milliseconds ConnectTimeout{5000};
    int32_t ReadTimeoutMs = 5000;  // 0 or less: no limit
    int32_t ReplyTimeLimitMs = 0;  // 0: no limit
    int64_t MaxReplyBytes = 0;     // head and body together; 0: no limit
    TrafficLog* Log = nullptr;     // not owned; every byte of the requests and replies
};

// A reply as HTTP delivered it.
struct TWebResponse {
    long Status = 0;
    std::string Body;
    std::string Location;  // a redirect's target
};

class WebClient {
  public:
    // Checks the options (the failure WebBadKey for a key that cannot stand in a header,
    // WebBadFingerprint for a fingerprint in no known form, ...); connects with the first
    // request. Failures are thrown as values (FailureCarrier).
    explicit WebClient(TWebClientOptions options);
    ~WebClient();
    WebClient(const WebClient&) = delete;
    WebClient& operator=(const WebClient&) = delete;

    // One request, its reply whatever its HTTP status. Fails with WebConnectFailed (or the
    // TLS and certificate kinds) when no connection could be made or its certificate is
    // refused (the request was not sent), Ended when the reply did not arrive (the read
    // timeout passed, the server closed), and TooLarge or TooSlow past a limit; once the
    // request went out, with its outcome unknown. Any failure closes the connection; the next
    // request makes a new one, checked as the first was.
    TWebResponse Send(const TWebRequest& request, std::string_view command);

    // A whole exchange: the request, then its reply judged: 200 is read as a WebQuery reply
    // into sink and its status returned; a redirect fails with WebRedirect (not followed);
    // 401 and 403 with WebKeyRefused (the key refused); any other status is read as a
    // WebQuery reply when it is one that reports a failure, and is WebHttpStatus otherwise. A
    // reply that is no WebQuery reply is WebReplyUnusable. Each of these but WebKeyRefused
    // closes the connection here; that one its owner closes.
    TWebStatus Execute(const TWebRequest& request, std::string_view command, WebRecordSink& sink);

    // Bounds each wait for bytes from the next request on; 0 or less: no limit.
    void SetReadTimeout(int32_t milliseconds) noexcept;
    bool Connected() const noexcept;
    void Close() noexcept;

    // Sockets opened so far, over the client's life (one per connection, unless a connect
    // tried several addresses).
    size_t SocketsOpened() const noexcept;

  private:
    struct Impl;
    std::unique_ptr<Impl> FImpl;
};

}  // namespace kestrin
