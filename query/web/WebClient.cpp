#include "query/web/WebClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <optional>

#include "platform/Deadline.h"
#include "platform/PeerCertificate.h"
#include "query/core/Failure.h"
#include "query/transport/TrafficLog.h"
#include "query/web/CertPin.h"
#include "query/web/Libcurl.h"

namespace kestrin {

namespace {

using platform::Clock;

bool KeyFitsHeader(std::string_view key) {
    return !key.empty() && std::all_of(key.begin(), key.end(), [](char c) {
        return c > ' ' && c < 0x7f;  // visible ASCII: no blank, no line break, no control
    });
}

// A name or an address and nothing else: "/", "?", "#" or "@" would make the URL name another
// port or host than the one given (or put text before "@" as a user).
bool IsPlainHost(std::string_view host) {
    return !host.empty() && std::all_of(host.begin(), host.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '.' || c == '-' || c == '_' || c == ':' || c == '[' || c == ']';
    });
}

std::string UrlHost(const std::string& host) {
    if (host.find(':') != std::string::npos && !host.starts_with('[')) return "[" + host + "]";
    return host;
}

int32_t MsUntil(Clock::time_point until, Clock::time_point now) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
    return static_cast<int32_t>(std::clamp<int64_t>(left, 1, 1000));
}

}  // namespace

struct WebClient::Impl {
    TWebClientOptions Options;
    std::optional<CertDigest> Pin;
    std::string BaseUrl;
    CURLM* Multi = nullptr;
    CURL* Easy = nullptr;
    curl_slist* GetHeaders = nullptr;
    curl_slist* PostHeaders = nullptr;
    char Error[CURL_ERROR_SIZE] = {};

    // The exchange under way.
    TWebResponse Response;
    int64_t Received = 0;
    bool Sending = false;  // the connection is made and checked; the request goes out
    Clock::time_point LastActivity;
    curl_off_t LastUp = 0, LastDown = 0;
    bool TooLarge = false;
    bool HeadEnded = false;  // the empty line after the headers came
    bool PinRefused = false;
    bool CertUnreadable = false;
    bool OutOfMemory = false;  // a callback could not hold what it was handed
    // The most room taken at once for a body whose length the head announces, with no limit
    // on a reply.
    static constexpr int64_t ReservedAtMost = 64 << 20;
    std::string Offered;  // the fingerprint of a refused certificate

    // Sockets opened, and how many of them had been opened when the last check passed: a
    // request on a connection made since then finds its certificate checked first.
    size_t Sockets = 0;
    size_t SocketsChecked = 0;
    // The kept connection's socket between requests.
    curl_socket_t IdleSocket = CURL_SOCKET_BAD;
    // The request in flight went out on the kept connection; libcurl opened another for it
    // after that, to send it again, and was refused.
    bool OnKeptConnection = false;
    bool ResendRefused = false;

    ~Impl() {
        Close();
        // Lists are made only once libcurl is there.
        if (GetHeaders) Libcurl().curl_slist_free_all(GetHeaders);
        if (PostHeaders) Libcurl().curl_slist_free_all(PostHeaders);
    }

    void Close() noexcept {
        if (Easy) Libcurl().curl_multi_remove_handle(Multi, Easy);
        if (Easy) Libcurl().curl_easy_cleanup(Easy);
        if (Multi) Libcurl().curl_multi_cleanup(Multi);
        Easy = nullptr;
        Multi = nullptr;
        IdleSocket = CURL_SOCKET_BAD;
    }

    // Closes, then throws the failure. Once the request is on its way, the server may have
    // carried the command out.
    [[noreturn]] void Fail(Failure failure) {
        Close();
        failure.OutcomeUnknown = failure.OutcomeUnknown || Sending;
        throw FailureCarrier{std::move(failure)};
    }

    // A failure about this client's server.
    Failure AtServer(Failure::Kind what, Failure::Reason why = Failure::Reason::None) const {
        Failure failure = FailureOf(what, why);
        failure.Host = Options.Host;
        failure.Port = Options.Port;
        return failure;
    }
    // A failure about command.
    static Failure Of(Failure::Kind what, std::string_view command) {
        Failure failure = FailureOf(what);
        failure.Word = command;
        return failure;
    }

    // The failures a read ends in, as the other connections have them.
    Failure Timeout(StreamEnd cause) const {
        Failure failure = FailureOf(Failure::Kind::Ended);
        failure.Cause = cause;
        failure.Time = std::chrono::milliseconds(std::max(Options.ReadTimeoutMs, 0));
        return failure;
    }
    Failure TooLargeError(std::string_view command) const {
        Failure failure = Of(Failure::Kind::TooLarge, command);
        failure.Limit = Options.MaxReplyBytes;
        return failure;
    }
    Failure TooSlowError(std::string_view command) const {
        Failure failure = Of(Failure::Kind::TooSlow, command);
        failure.Time = std::chrono::milliseconds(Options.ReplyTimeLimitMs);
        return failure;
    }

    // The connection's certificate against the pin: the one its TLS session holds for the
    // peer, which proved its key in the handshake.
    bool CertificateMatches() {
        curl_tlssessioninfo* session = nullptr;
        std::optional<std::string> der;
        if (Libcurl().curl_easy_getinfo(Easy, CURLINFO_TLS_SSL_PTR, &session) == CURLE_OK &&
            session)
            der = platform::PeerCertificateDer(session->backend, session->internals);
        if (!der) {
            CertUnreadable = true;
            return false;
        }
        const CertDigest offered = platform::Sha256(*der);
        if (offered == *Pin) return true;
        Offered = FingerprintText(offered);
        PinRefused = true;
        return false;
    }

    // Called by libcurl: nothing may be thrown through it. A certificate that cannot be read or
    // hashed is one that does not match.
    static int OnPrerequest(void* self, char*, char*, int, int) noexcept {
        auto* impl = static_cast<Impl*>(self);
        if (impl->Pin && impl->Sockets != impl->SocketsChecked) {
            bool matches = false;
            try {
                matches = impl->CertificateMatches();
            } catch (const std::exception&) {
                impl->CertUnreadable = true;
            }
            if (!matches) return CURL_PREREQFUNC_ABORT;
            impl->SocketsChecked = impl->Sockets;
        }
        impl->Sending = true;
        impl->LastActivity = Clock::now();
        return CURL_PREREQFUNC_OK;
    }

    // libcurl sends a request again, unasked, on a new connection when the kept one it went
    // out on closes before any answer. The first may have been carried out (a stop that ran),
    // so the copy never goes out: its connection is refused before it connects.
    static int OnSocket(void* self, curl_socket_t, curlsocktype purpose) noexcept {
        auto* impl = static_cast<Impl*>(self);
        if (purpose != CURLSOCKTYPE_IPCXN) return CURL_SOCKOPT_OK;
        if (impl->OnKeptConnection && impl->Sending) {
            impl->ResendRefused = true;
            return CURL_SOCKOPT_ERROR;
        }
        ++impl->Sockets;
        return CURL_SOCKOPT_OK;
    }

    bool Take(size_t bytes) {
        Received += static_cast<int64_t>(bytes);
        LastActivity = Clock::now();
        if (Options.MaxReplyBytes > 0 && Received > Options.MaxReplyBytes) {
            TooLarge = true;
            return false;
        }
        return true;
    }

    // libcurl's callbacks are C: nothing may be thrown through them. A failure is noted and
    // ends the transfer; Report raises it once libcurl has returned.
    static size_t OnBody(char* data, size_t size, size_t count, void* self) noexcept {
        auto* impl = static_cast<Impl*>(self);
        const size_t bytes = size * count;
        if (!impl->Take(bytes)) return 0;
        try {
            impl->Response.Body.append(data, bytes);
        } catch (const std::exception&) {
            impl->OutOfMemory = true;
            return 0;
        }
        return bytes;
    }

    static size_t OnHeader(char* data, size_t size, size_t count, void* self) noexcept {
        auto* impl = static_cast<Impl*>(self);
        const std::string_view line(data, size * count);
        impl->HeadEnded = line == "\r\n" || line == "\n";
        if (!impl->Take(line.size())) return 0;
        // The body is held once, in a buffer of its announced size (within the limit). The
        // length is the peer's word: beyond what a reply may hold, or beyond ReservedAtMost
        // without a limit, the body grows as it arrives, and room that cannot be had is not
        // taken at once.
        curl_off_t length = -1;
        const int64_t limit =
            impl->Options.MaxReplyBytes > 0 ? impl->Options.MaxReplyBytes : ReservedAtMost;
        if (impl->HeadEnded &&
            Libcurl().curl_easy_getinfo(impl->Easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) ==
                CURLE_OK &&
            length > 0 && length <= limit) {
            try {
                impl->Response.Body.reserve(static_cast<size_t>(length));
            } catch (const std::exception&) {
            }
        }
        return line.size();
    }

    static int OnProgress(void* self, curl_off_t, curl_off_t down, curl_off_t,
                          curl_off_t up) noexcept {
        auto* impl = static_cast<Impl*>(self);
        if (down != impl->LastDown || up != impl->LastUp) impl->LastActivity = Clock::now();
        impl->LastDown = down;
        impl->LastUp = up;
        return 0;
    }

    static int OnTraffic(CURL*, curl_infotype type, char* data, size_t size, void* self) noexcept {
        TrafficLog* log = static_cast<Impl*>(self)->Options.Log;
        const std::string_view bytes(data, size);
        try {
            Log(*log, type, bytes);
        } catch (const std::exception&) {
            static_cast<Impl*>(self)->OutOfMemory = true;
        }
        return 0;
    }

    static void Log(TrafficLog& log, curl_infotype type, std::string_view bytes) {
        switch (type) {
            case CURLINFO_HEADER_OUT:
                log.WriteRequestHead(bytes);
                break;
            case CURLINFO_DATA_OUT:
                log.WriteSent(bytes);
                break;
            case CURLINFO_HEADER_IN:
            case CURLINFO_DATA_IN:
                log.WriteReceived(bytes);
                break;
            default:
                break;
        }
    }

    // Each option checked: a libcurl that refuses one (an older one does not know it) would
    // leave out the check or the bound it sets, so the connection ends before anything is sent.
    template <class Value>
    void Set(CURLoption option, const char* name, Value value) {
        const CURLcode result = Libcurl().curl_easy_setopt(Easy, option, value);
        if (result != CURLE_OK) {
            Failure failure = AtServer(Failure::Kind::WebOptionRefused);
            failure.Name = name;
            failure.Detail = Libcurl().curl_easy_strerror(result);
            Fail(std::move(failure));
        }
    }

    void Open() {
        Multi = Libcurl().curl_multi_init();
        Easy = Libcurl().curl_easy_init();
        if (!Multi || !Easy) {
            Close();
            throw std::bad_alloc();
        }
        Set(KESTRIN_NAMED(CURLOPT_ERRORBUFFER), Error);
        Set(KESTRIN_NAMED(CURLOPT_NOSIGNAL), 1L);
        // Only the scheme asked for: an HTTPS client never falls back to plain HTTP.
        Set(KESTRIN_NAMED(CURLOPT_PROTOCOLS_STR), Options.Https ? "https" : "http");
        Set(KESTRIN_NAMED(CURLOPT_REDIR_PROTOCOLS_STR), Options.Https ? "https" : "http");
        Set(KESTRIN_NAMED(CURLOPT_FOLLOWLOCATION), 0L);
        // No proxy, not even one the environment names: the key goes to the server alone.
        Set(KESTRIN_NAMED(CURLOPT_PROXY), "");
        Set(KESTRIN_NAMED(CURLOPT_NETRC), static_cast<long>(CURL_NETRC_IGNORED));
        Set(KESTRIN_NAMED(CURLOPT_HTTP_VERSION), static_cast<long>(CURL_HTTP_VERSION_1_1));
        Set(KESTRIN_NAMED(CURLOPT_CONNECTTIMEOUT_MS),
            static_cast<long>(std::max<int64_t>(Options.ConnectTimeout.count(), 0)));
        if (Options.MaxReplyBytes > 0)
            Set(KESTRIN_NAMED(CURLOPT_MAXFILESIZE_LARGE),
                static_cast<curl_off_t>(Options.MaxReplyBytes));
        Set(KESTRIN_NAMED(CURLOPT_WRITEFUNCTION), &Impl::OnBody);
        Set(KESTRIN_NAMED(CURLOPT_WRITEDATA), this);
        Set(KESTRIN_NAMED(CURLOPT_HEADERFUNCTION), &Impl::OnHeader);
        Set(KESTRIN_NAMED(CURLOPT_HEADERDATA), this);
        Set(KESTRIN_NAMED(CURLOPT_SOCKOPTFUNCTION), &Impl::OnSocket);
        Set(KESTRIN_NAMED(CURLOPT_SOCKOPTDATA), this);
        Set(KESTRIN_NAMED(CURLOPT_PREREQFUNCTION), &Impl::OnPrerequest);
        Set(KESTRIN_NAMED(CURLOPT_PREREQDATA), this);
        Set(KESTRIN_NAMED(CURLOPT_NOPROGRESS), 0L);
        Set(KESTRIN_NAMED(CURLOPT_XFERINFOFUNCTION), &Impl::OnProgress);
        Set(KESTRIN_NAMED(CURLOPT_XFERINFODATA), this);
        if (Options.Log) {
            Set(KESTRIN_NAMED(CURLOPT_VERBOSE), 1L);
            Set(KESTRIN_NAMED(CURLOPT_DEBUGFUNCTION), &Impl::OnTraffic);
            Set(KESTRIN_NAMED(CURLOPT_DEBUGDATA), this);
        }
        if (Options.Https) {
            Set(KESTRIN_NAMED(CURLOPT_SSLVERSION), static_cast<long>(CURL_SSLVERSION_TLSv1_2));
            // Every connection shows its certificate in a full handshake; none resumes a
            // session checked on another.
            Set(KESTRIN_NAMED(CURLOPT_SSL_SESSIONID_CACHE), 0L);
            Set(KESTRIN_NAMED(CURLOPT_SSL_OPTIONS),
                static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT));
            if (Pin) {
                // The pin is the check: the certificate is often self-signed, for no name.
                Set(KESTRIN_NAMED(CURLOPT_SSL_VERIFYPEER), 0L);
                Set(KESTRIN_NAMED(CURLOPT_SSL_VERIFYHOST), 0L);
            } else {
                Set(KESTRIN_NAMED(CURLOPT_SSL_VERIFYPEER), 1L);
                Set(KESTRIN_NAMED(CURLOPT_SSL_VERIFYHOST), 2L);
                if (!Options.CaFile.empty())
                    Set(KESTRIN_NAMED(CURLOPT_CAINFO), Options.CaFile.c_str());
            }
        }
        SocketsChecked = Sockets;
    }

    // What a transfer that failed means, as the other connections report it.
    [[noreturn]] void Report(CURLcode result, std::string_view command) {
        const std::string reason =
            Error[0] ? std::string(Error) : Libcurl().curl_easy_strerror(result);
        const auto withReason = [&](Failure failure) {
            failure.Detail = reason;
            return failure;
        };
        if (PinRefused) {
            Failure failure = AtServer(Failure::Kind::WebCertMismatch);
            failure.Fingerprint = Offered;
            failure.Expected = FingerprintText(*Pin);
            Fail(std::move(failure));
        }
        if (CertUnreadable) Fail(AtServer(Failure::Kind::WebCertUnreadable));
        if (TooLarge || result == CURLE_FILESIZE_EXCEEDED) Fail(TooLargeError(command));
        if (OutOfMemory) {
            Close();
            throw std::bad_alloc();
        }
        switch (result) {
            case CURLE_COULDNT_RESOLVE_HOST:
                Fail(withReason(AtServer(Failure::Kind::ResolveFailed, Failure::Reason::Detail)));
            case CURLE_SSL_CONNECT_ERROR:
            case CURLE_PEER_FAILED_VERIFICATION:
            case CURLE_SSL_CACERT_BADFILE:
            case CURLE_SSL_CERTPROBLEM:
            case CURLE_SSL_CIPHER:
            case CURLE_SSL_ISSUER_ERROR:
            case CURLE_SSL_INVALIDCERTSTATUS:
            case CURLE_SSL_CRL_BADFILE:
                Fail(withReason(AtServer(Failure::Kind::WebTlsFailed)));
            case CURLE_WEIRD_SERVER_REPLY:
            case CURLE_BAD_CONTENT_ENCODING:
            case CURLE_UNSUPPORTED_PROTOCOL:  // a reply without an HTTP status line
                Fail(withReason(Of(Failure::Kind::WebNotHttp, command)));
            case CURLE_GOT_NOTHING:
            case CURLE_RECV_ERROR:
            case CURLE_PARTIAL_FILE:
            case CURLE_SEND_ERROR:
                if (Sending) Fail(Timeout(StreamEnd::Closed));
                break;
            default:
                break;
        }
        if (Sending) Fail(Timeout(StreamEnd::Failed));
        Fail(withReason(AtServer(Failure::Kind::WebConnectFailed, Failure::Reason::Detail)));
    }

    // libcurl could not wait for its sockets: a loop that went on would spin without waiting
    // until a bound ran out. Once the request is on its way it ends as a failed socket does.
    [[noreturn]] void FailWait(CURLMcode code) {
        if (Sending) Fail(Timeout(StreamEnd::Failed));
        Failure failure = AtServer(Failure::Kind::WebConnectFailed, Failure::Reason::Detail);
        failure.Detail = Libcurl().curl_multi_strerror(code);
        Fail(std::move(failure));
    }

    // Bytes waiting on the idle connection answer no request of ours (a late or a doubled
    // reply): the next request would take them for its own reply, a refusal for a success.
    // Such a connection (or one the peer closed) is left for a new one.
    bool HoldsUnaskedBytes() {
        if (IdleSocket == CURL_SOCKET_BAD) return false;
        curl_waitfd idle{IdleSocket, CURL_WAIT_POLLIN, 0};
        int ready = 0;
        if (Libcurl().curl_multi_wait(Multi, &idle, 1, 0, &ready) != CURLM_OK) return true;
        return (idle.revents & CURL_WAIT_POLLIN) != 0;
    }

    TWebResponse Send(const TWebRequest& request, std::string_view command) {
        if (Easy && HoldsUnaskedBytes()) Close();
        if (!Easy) Open();
        const std::string url = BaseUrl + request.Path;
        Set(KESTRIN_NAMED(CURLOPT_URL), url.c_str());
        if (request.Post) {
            Set(KESTRIN_NAMED(CURLOPT_POSTFIELDS), request.Body.c_str());
            Set(KESTRIN_NAMED(CURLOPT_POSTFIELDSIZE_LARGE),
                static_cast<curl_off_t>(request.Body.size()));
            Set(KESTRIN_NAMED(CURLOPT_HTTPHEADER), PostHeaders);
        } else {
            Set(KESTRIN_NAMED(CURLOPT_HTTPGET), 1L);
            Set(KESTRIN_NAMED(CURLOPT_HTTPHEADER), GetHeaders);
        }
        Response = {};
        Received = 0;
        Sending = TooLarge = HeadEnded = PinRefused = CertUnreadable = OutOfMemory = false;
        OnKeptConnection = IdleSocket != CURL_SOCKET_BAD;
        ResendRefused = false;
        LastUp = LastDown = 0;
        Error[0] = '\0';
        if (Options.Log) Options.Log->Flush();

        Libcurl().curl_multi_add_handle(Multi, Easy);
        const int32_t readTimeout = Options.ReadTimeoutMs;
        Clock::time_point replyDeadline = Clock::time_point::max();
        bool deadlineSet = false;
        for (;;) {
            int running = 0;
            if (Libcurl().curl_multi_perform(Multi, &running) != CURLM_OK) break;
            if (!running) break;
            const auto now = Clock::now();
            int32_t waitMs = 1000;  // connecting: libcurl keeps the connect timeout itself
            if (Sending) {
                if (!deadlineSet) {
                    // The reply's time runs from the moment the request is about to go out.
                    replyDeadline =
                        platform::DeadlineAfterMs(Options.ReplyTimeLimitMs, LastActivity);
                    deadlineSet = true;
                }
                if (now >= replyDeadline) Fail(TooSlowError(command));
                Clock::time_point next = replyDeadline;
                if (readTimeout > 0) {
                    const auto quiet = LastActivity + std::chrono::milliseconds(readTimeout);
                    if (now >= quiet) Fail(Timeout(StreamEnd::TimedOut));
                    next = std::min(next, quiet);
                }
                if (next != Clock::time_point::max()) waitMs = MsUntil(next, now);
            }
            if (Options.Log) Options.Log->Flush();
            // Bytes that arrive (or room to write) count as progress even before libcurl
            // hands anything over: a header line that trickles in is no silence.
            int ready = 0;
            const CURLMcode polled = Libcurl().curl_multi_poll(Multi, nullptr, 0, waitMs, &ready);
            if (polled != CURLM_OK) FailWait(polled);
            if (ready > 0) LastActivity = Clock::now();
        }
        CURLcode result = CURLE_FAILED_INIT;
        int left = 0;
        while (CURLMsg* message = Libcurl().curl_multi_info_read(Multi, &left)) {
            if (message->msg == CURLMSG_DONE) result = message->data.result;
        }
        // Asked while the handle is still in the multi handle: once out, libcurl names no
        // socket; none if the connection was closed.
        if (Libcurl().curl_easy_getinfo(Easy, CURLINFO_ACTIVESOCKET, &IdleSocket) != CURLE_OK)
            IdleSocket = CURL_SOCKET_BAD;
        Libcurl().curl_multi_remove_handle(Multi, Easy);
        if (Options.Log) Options.Log->Flush();
        OnKeptConnection = false;
        if (ResendRefused) Fail(Timeout(StreamEnd::Closed));
        if (result != CURLE_OK || OutOfMemory) Report(result, command);
        // libcurl takes a close within the headers for the end of a reply without a body.
        if (!HeadEnded) Fail(Timeout(StreamEnd::Closed));
        Libcurl().curl_easy_getinfo(Easy, CURLINFO_RESPONSE_CODE, &Response.Status);
        char* location = nullptr;
        if (Libcurl().curl_easy_getinfo(Easy, CURLINFO_REDIRECT_URL, &location) == CURLE_OK &&
            location)
            Response.Location = location;
        return std::move(Response);
    }
};

WebClient::WebClient(TWebClientOptions options) : FImpl(std::make_unique<Impl>()) {
    Impl& impl = *FImpl;
    const auto refuse = [](Failure failure) { throw FailureCarrier{std::move(failure)}; };
    if (!KeyFitsHeader(options.ApiKey)) refuse(FailureOf(Failure::Kind::WebBadKey));
    if (!IsPlainHost(options.Host)) {
        Failure failure = FailureOf(Failure::Kind::WebBadHost);
        failure.Host = options.Host;
        refuse(std::move(failure));
    }
    // Whoever names a certificate expects the key to travel under it; plain HTTP has none.
    if (!options.Https && (!options.CertFingerprint.empty() || !options.CaFile.empty())) {
        Failure failure = FailureOf(Failure::Kind::WebCheckWithoutTls);
        failure.Name = options.CertFingerprint.empty() ? "CaFile" : "CertFingerprint";
        refuse(std::move(failure));
    }
    if (options.Https && !options.CertFingerprint.empty()) {
        impl.Pin = ParseCertFingerprint(options.CertFingerprint);
        if (!impl.Pin) {
            Failure failure = FailureOf(Failure::Kind::WebBadFingerprint);
            failure.Expected = options.CertFingerprint;
            refuse(std::move(failure));
        }
    }
    if (Failure unusable = LibcurlState().Unusable(Failure::Kind::WebConnectFailed)) {
        unusable.Host = options.Host;
        unusable.Port = options.Port;
        refuse(std::move(unusable));
    }
    impl.BaseUrl = (options.Https ? "https://" : "http://") + UrlHost(options.Host) + ":" +
                   std::to_string(options.Port);
    const std::string key = "x-api-key: " + options.ApiKey;
    for (curl_slist** list : {&impl.GetHeaders, &impl.PostHeaders}) {
        *list = Libcurl().curl_slist_append(*list, key.c_str());
        *list = Libcurl().curl_slist_append(*list, "Accept: application/json");
    }
    impl.PostHeaders =
        Libcurl().curl_slist_append(impl.PostHeaders, "Content-Type: application/json");
    // Bodies go out at once, without waiting for a "100 Continue".
    impl.PostHeaders = Libcurl().curl_slist_append(impl.PostHeaders, "Expect:");
    if (!impl.GetHeaders || !impl.PostHeaders) throw std::bad_alloc();
    impl.Options = std::move(options);
}

WebClient::~WebClient() = default;

TWebResponse WebClient::Send(const TWebRequest& request, std::string_view command) {
    return FImpl->Send(request, command);
}

TWebStatus WebClient::Execute(const TWebRequest& request, std::string_view command,
                              WebRecordSink& sink) {
    const TWebResponse response = Send(request, command);
    const long status = response.Status;
    const auto withStatus = [&](Failure::Kind what) {
        Failure failure = Impl::Of(what, command);
        failure.Limit = status;
        return failure;
    };
    if (status >= 300 && status < 400) {
        Failure failure = withStatus(Failure::Kind::WebRedirect);
        failure.Line = response.Location;
        FImpl->Fail(std::move(failure));
    }
    if (status == 401 || status == 403) {
        Failure failure = withStatus(Failure::Kind::WebKeyRefused);
        failure.Host = FImpl->Options.Host;
        failure.Port = FImpl->Options.Port;
        try {
            failure.Line = ReadWebReply(response.Body, command).Status.Message;
            failure.Why = Failure::Reason::Detail;
        } catch (const FailureCarrier&) {
            // A refusal without a readable status says enough by its HTTP status.
        }
        throw FailureCarrier{std::move(failure)};
    }
    try {
        // WebQuery answers with 200 alone; another 2xx (206 a part, 203 a rewrite by something
        // in between) does not vouch for the body's status.
        if (status == 200) return ReadWebReply(response.Body, command, sink);
        const TWebStatus failure = ReadWebReply(response.Body, command, sink);
        if (failure.Code != 0) return failure;
    } catch (const FailureCarrier& carried) {
        if (status == 200) FImpl->Fail(carried.Value);
    }
    FImpl->Fail(withStatus(Failure::Kind::WebHttpStatus));
}

void WebClient::SetReadTimeout(int32_t milliseconds) noexcept {
    FImpl->Options.ReadTimeoutMs = milliseconds;
}

bool WebClient::Connected() const noexcept {
    return FImpl->Easy != nullptr;
}

void WebClient::Close() noexcept {
    FImpl->Close();
}

size_t WebClient::SocketsOpened() const noexcept {
    return FImpl->Sockets;
}

}  // namespace kestrin
