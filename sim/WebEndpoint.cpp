/*
 * Accepts TCP clients for plain HTTP and HTTPS, runs their requests through the server's query
 * handler and sends each answer as a plan of timed byte steps. acceptLoop wraps a socket in a
 * WebConnection, which cycles through next(), Impl::answer, step() and write() until a plan closes
 * it or the client leaves. answer checks the key and runs the command; planResponse turns the
 * reply and its fault into HTTP bytes. Connections and pending accepts share one Impl and keep it
 * alive. The io_context's thread does this work, while records and counters are read from other
 * threads as well.
 */
#include "sim/WebEndpoint.h"

#include <array>
#include <asio.hpp>
#include <atomic>
#include <mutex>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <variant>

#include "sim/SendPlan.h"
#include "sim/ServerState.h"
#include "sim/WebQuery.h"
#if KESTRIN_SIM_TLS
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <asio/ssl.hpp>
#endif

namespace ts3sim {

using web::HttpRequest;
using web::Parsed;

std::string WebRequestRecord::text() const {
    std::string out = method + " " + target;
    if (keyHeader) out += " x-api-key: ***";
    if (!body.empty()) out += " " + body;
    return out;
}

namespace {

constexpr std::string_view kDefaultNotJson = "<html><body>TeamSpeak</body></html>";
// Well-formed JSON, but its body is an object where replyJson writes an array of records, so a
// client that merely parses it notices nothing.
constexpr std::string_view kDefaultShape =
    R"({"body":{"virtualserver_id":"1"},"status":{"code":0,"message":"ok"}})";
constexpr std::string_view kDefaultRedirect = "http://127.0.0.2/serverlist";
constexpr std::string_view kDefaultStatusText = "internal error";
constexpr std::string_view kDefaultInvalidUtf8 = "\xC3\x28\xA0\xA1";

// Words refused with 400 once the key has been accepted, so a wrong key still gets 401 for them.
// The comparison is case sensitive, and the last test is a prefix: ftgetfilelist and ftinitupload
// both match it.
bool unavailable(const std::string& word) {
    return word == "login" || word == "logout" || word == "use" || word == "quit" ||
           word == "servernotifyregister" || word == "servernotifyunregister" ||
           word.starts_with("ft");
}

std::string payloadOr(const Fault& fault, std::string_view fallback) {
    return fault.payload.empty() ? std::string(fallback) : fault.payload;
}

// Here the fault's count serves as the HTTP status: 503 gives 503, and zero leaves the fallback.
int statusOr(const Fault& fault, int fallback) {
    return fault.count > 0 ? static_cast<int>(fault.count) : fallback;
}

// The bytes inserted into the status message's text, where a reader meets them inside a string.
std::string withInsertedBytes(std::string json, std::string_view bytes) {
    // Has to match what replyJson writes byte for byte, with no space after the colon. With the
    // message "ok" the bytes land in front of the o; text without the marker comes back unchanged.
    const std::string marker = "\"message\":\"";
    const std::size_t at = json.find(marker);
    if (at != std::string::npos) json.insert(at + marker.size(), bytes);
    return json;
}

// The HTTP response to a handler's reply: the reply as JSON, disturbed by its fault.
SendPlan planResponse(const Reply& reply, bool close) {
    const Fault& fault = reply.fault;
    close = close || reply.closeAfter;
    const std::string json = web::replyJson(reply.bytes);
    // Gives planReply the finished HTTP bytes with the same fault, so what it does for that kind
    // acts on head and body together. It may add a close but cannot take one away: the flag is
    // or-ed in again, as the head may already have announced Connection: close.
    auto whole = [&](std::string bytes) {
        SendPlan plan = planReply(Reply{std::move(bytes), fault, close});
        plan.close = plan.close || close;
        return plan;
    };
    switch (fault.kind) {
        case FaultKind::Silence:
        case FaultKind::CloseWithoutReply:
            return planReply(reply);
        case FaultKind::NotJson:
            return whole(web::response(200, payloadOr(fault, kDefaultNotJson), close, "text/html"));
        case FaultKind::JsonShape:
            return whole(web::response(200, payloadOr(fault, kDefaultShape), close));
        case FaultKind::Redirect:
            return whole(web::response(statusOr(fault, 302), "", close, "text/plain",
                                       "Location: " + payloadOr(fault, kDefaultRedirect) + "\r\n"));
        case FaultKind::HttpStatus:
            return whole(web::response(statusOr(fault, 500), payloadOr(fault, kDefaultStatusText),
                                       close, "text/plain"));
        // Planned here as one step without a pause. The bytes go in before web::response measures
        // the body, so Content-Length covers them: four inserted bytes raise it by four.
        case FaultKind::InvalidUtf8:
            return SendPlan{
                {{std::chrono::milliseconds(0),
                  web::response(200, withInsertedBytes(json, payloadOr(fault, kDefaultInvalidUtf8)),
                                close)}},
                close};
        case FaultKind::NulByte:
            return SendPlan{
                {{std::chrono::milliseconds(0),
                  web::response(200, withInsertedBytes(json, std::string(1, '\0')), close)}},
                close};
        case FaultKind::Endless: {
            // The head without a length, then a body that never ends.
            SendPlan plan = planReply(reply);
            // The steps planned from the raw reply become the body behind this head. Without
            // Content-Length only the end of the connection marks the end of the body, so the
            // client keeps reading.
            plan.steps.insert(plan.steps.begin(),
                              {std::chrono::milliseconds(0),
                               "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                               "Connection: close\r\n\r\n"});
            return plan;
        }
        default:
            return whole(web::response(200, json, close));
    }
}

}  // namespace

// Can outlive the WebEndpoint object, as accept handlers and connections hold it by shared_ptr;
// the io_context must last as long as it does. The acceptors are built from the io member, which
// therefore has to stay declared above them.
struct WebEndpoint::Impl : std::enable_shared_from_this<Impl> {
    asio::io_context& io;
    std::shared_ptr<ServerState> state;
    std::function<std::size_t()> nextConnection;
    WebOptions options;
    asio::ip::tcp::acceptor http{io};
    asio::ip::tcp::acceptor https{io};
    std::uint16_t httpPort = 0, httpsPort = 0;
    std::string fingerprint;
#if KESTRIN_SIM_TLS
    std::unique_ptr<asio::ssl::context> tls;
#endif
    std::vector<std::function<void()>> aborts;  // server thread only: ends each connection

    mutable std::mutex mutex;
    std::vector<WebRequestRecord> records;
    std::atomic<std::size_t> httpCount{0}, httpsCount{0}, handshakes{0};

    Impl(asio::io_context& io, std::shared_ptr<ServerState> state,
         std::function<std::size_t()> nextConnection, WebOptions options)
        : io(io),
          state(std::move(state)),
          nextConnection(std::move(nextConnection)),
          options(std::move(options)) {}

    void record(WebRequestRecord r) {
        std::lock_guard lock(mutex);
        records.push_back(std::move(r));
    }

    // The answer to one request, as the steps to send.
    SendPlan answer(std::size_t id, bool tls, const HttpRequest& request) {
        const bool close = !request.keepAlive();
        WebRequestRecord r{tls,
                           id,
                           request.method,
                           request.target,
                           request.header("x-api-key").has_value(),
                           false,
                           request.body};
        // Translated before recording because keyInUrl comes from the call, and recorded before
        // the checks so that requests refused further down appear in requests() too.
        auto translated = web::translate(request);
        if (auto* call = std::get_if<web::WebCall>(&translated)) r.keyInUrl = call->keyInUrl;
        record(r);
        auto refuse = [&](int status, int code, std::string_view message) {
            return SendPlan{{{std::chrono::milliseconds(0),
                              web::response(status, web::statusJson(code, message), close)}},
                            close};
        };
        // The order from here on decides which error a client sees when several apply: a request
        // that does not translate, a missing or empty key (401), an unknown key (401), too small a
        // scope (403), an unavailable command (400).
        if (auto* refusal = std::get_if<web::WebRefusal>(&translated))
            return refuse(refusal->status, 256, refusal->text);
        const auto& call = std::get<web::WebCall>(translated);
        QueryHandler& handler = state->handler();
        if (!call.key || call.key->empty()) return refuse(401, 5124, "no api key");
        switch (handler.checkApiKey(*call.key, call.word)) {
            case KeyCheck::Unknown:
                return refuse(401, 5122, "invalid apikey");
            case KeyCheck::Insufficient:
                return refuse(403, 5125, "apikey scope insufficient");
            case KeyCheck::Accepted:
                break;
        }
        if (unavailable(call.word)) return refuse(400, 256, "command not found");
        state->record(call.line);
        Reply reply;
        try {
            reply = handler.handleWeb(id, call.target, call.line);
        } catch (const std::exception&) {
            // With no steps and close set, step(0) goes straight to closeGracefully(), so the
            // client sees the connection end without a response.
            return SendPlan{{}, true};
        }
        return planResponse(reply, close);
    }
};

namespace {

// One client of either endpoint; Stream is a TCP socket or a TLS stream over one.
template <class Stream>
class WebConnection : public std::enable_shared_from_this<WebConnection<Stream>> {
  public:
    static constexpr bool kTls = !std::is_same_v<Stream, asio::ip::tcp::socket>;

    WebConnection(Stream stream, std::size_t id, std::shared_ptr<WebEndpoint::Impl> endpoint)
        : stream_(std::move(stream)),
          timer_(stream_.get_executor()),
          id_(id),
          endpoint_(std::move(endpoint)) {}

    // Needs an object already owned by a shared_ptr, as shared_from_this() does. The two notices
    // given here are matched by those in finish(), unless the connection is aborted.
    void start() {
        asio::error_code ignored;
        socket().set_option(asio::ip::tcp::no_delay(true), ignored);
        endpoint_->state->connectionAccepted();
        endpoint_->state->handler().connectionOpened(id_);
        if constexpr (kTls) {
            timer_.expires_after(endpoint_->options.setupTimeout);
            timer_.async_wait([self = this->shared_from_this()](const asio::error_code& ec) {
                // The timer can expire just before the handshake handler cancels it, and this
                // handler then runs without an error; handshaken_ keeps it from closing a
                // connection that was in time.
                if (!ec && !self->handshaken_) self->finish();
            });
            stream_.async_handshake(asio::ssl::stream_base::server,
                                    [self = this->shared_from_this()](const asio::error_code& ec) {
                                        if (ec) return self->finish();
                                        self->handshaken_ = true;
                                        self->timer_.cancel();
                                        ++self->endpoint_->handshakes;
                                        self->next();
                                    });
        } else {
            next();
        }
    }

    // For stop(): the flag must be set before finish(), which then closes the socket without
    // notifying the handler and the state.
    void abort() {
        aborted_ = true;
        finish();
    }

  private:
    asio::ip::tcp::socket& socket() {
        if constexpr (kTls)
            return stream_.next_layer();
        else
            return stream_;
    }

    // Looks at input_ before reading, so requests sent back to back are answered in order, the
    // next one after the previous response has been written.
    void next() {
        if (finished_) return;
        HttpRequest request;
        switch (web::takeRequest(input_, request)) {
            case Parsed::Incomplete:
                return readMore();
            // A request that is malformed or too large stays in input_, and where the following
            // one starts is unknown, so this plan and the next one close the connection.
            case Parsed::Bad:
                return send(
                    SendPlan{{{std::chrono::milliseconds(0),
                               web::response(400, web::statusJson(256, "bad request"), true)}},
                             true});
            case Parsed::TooLarge:
                return send(
                    SendPlan{{{std::chrono::milliseconds(0),
                               web::response(413, web::statusJson(256, "too large"), true)}},
                             true});
            case Parsed::Complete:
                return send(endpoint_->answer(id_, kTls, request));
        }
    }

    void readMore() {
        stream_.async_read_some(
            asio::buffer(buffer_),
            [self = this->shared_from_this()](const asio::error_code& ec, std::size_t n) {
                if (ec) return self->finish();
                self->input_.append(self->buffer_.data(), n);
                self->next();
            });
    }

    // The plan is a member because write() passes buffers that point into it. It is replaced only
    // from next(), when no write is pending.
    void send(SendPlan plan) {
        plan_ = std::move(plan);
        step(0);
    }

    // Sends one step; write() then calls back with index + 1. With pauses of 0 and 50 ms, step(0)
    // writes at once, step(1) waits 50 ms and writes, and step(2) finds the end of the plan.
    void step(std::size_t index) {
        if (finished_) return;
        if (index == plan_.steps.size()) {
            if (plan_.close) return closeGracefully();
            // Silence: nothing was sent and nothing more is read on this connection's turn.
            if (plan_.steps.empty()) return readMore();
            return next();
        }
        if (plan_.steps[index].pauseBefore.count() <= 0) return write(index);
        timer_.expires_after(plan_.steps[index].pauseBefore);
        timer_.async_wait([self = this->shared_from_this(), index](const asio::error_code& ec) {
            // A wait that was already due when finish() cancelled the timer still arrives without
            // an error, hence the second test.
            if (ec || self->finished_) return self->finish();
            self->write(index);
        });
    }

    void write(std::size_t index) {
        asio::async_write(
            stream_, asio::buffer(plan_.steps[index].bytes),
            [self = this->shared_from_this(), index](const asio::error_code& ec, std::size_t) {
                if (ec) return self->finish();
                self->step(index + 1);
            });
    }

    // Shut down sending and read on until the client closes, as the raw port does.
    void closeGracefully() {
        // Closing a socket with unread input can make TCP reset the connection and cost the client
        // the response. So sending alone is shut down here, and drain() waits for the client's
        // side.
        asio::error_code ignored;
        socket().shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
        drain();
    }

    // Reads the TCP socket even under TLS, so those bytes are dropped without being decrypted. The
    // loop ends with the client's close, an error or abort().
    void drain() {
        if (finished_) return;
        socket().async_read_some(
            asio::buffer(buffer_),
            [self = this->shared_from_this()](const asio::error_code& ec, std::size_t) {
                if (ec) return self->finish();
                self->drain();
            });
    }

    // The common way out of the handlers. Closing the socket makes pending operations fail and
    // call finish() again; finished_ turns those calls into no-ops, so the handler and the state
    // hear of the end at most once.
    void finish() {
        if (finished_) return;
        finished_ = true;
        asio::error_code ignored;
        timer_.cancel();
        socket().close(ignored);
        if (aborted_) return;
        endpoint_->state->handler().connectionClosed(id_);
        endpoint_->state->connectionEnded();
    }

    Stream stream_;
    asio::steady_timer timer_;
    const std::size_t id_;
    std::shared_ptr<WebEndpoint::Impl> endpoint_;
    std::array<char, 16 * 1024> buffer_{};
    std::string input_;
    SendPlan plan_;
    bool handshaken_ = false;
    bool finished_ = false;
    bool aborted_ = false;
};

// Accepts an IPv6 address in brackets, and localhost without a lookup; another name makes
// make_address throw, and the calls below throw when they fail. With port 0 the system picks the
// port, which the constructor reads back from local_endpoint().
void listenOn(asio::ip::tcp::acceptor& acceptor, const std::string& host, std::uint16_t port) {
    std::string name = host;
    if (name.size() >= 2 && name.front() == '[' && name.back() == ']')
        name = name.substr(1, name.size() - 2);
    const asio::ip::address address = name == "localhost"
                                          ? asio::ip::address(asio::ip::address_v4::loopback())
                                          : asio::ip::make_address(name);
    asio::ip::tcp::endpoint endpoint(address, port);
    acceptor.open(endpoint.protocol());
    // Both options have to be set before bind(). On POSIX systems the first lets a restarted
    // server take a port whose old connections linger; v6_only keeps an IPv6 listener from taking
    // IPv4 clients too.
    acceptor.set_option(asio::ip::tcp::acceptor::reuse_address(true));
    if (address.is_v6()) acceptor.set_option(asio::ip::v6_only(true));
    acceptor.bind(endpoint);
    acceptor.listen();
}

template <class Make>
void acceptLoop(const std::shared_ptr<WebEndpoint::Impl>& impl, asio::ip::tcp::acceptor& acceptor,
                Make make) {
    // The acceptor is a member of *impl, so the captured shared_ptr keeps the captured reference
    // valid while the accept is pending.
    acceptor.async_accept(
        [impl, &acceptor, make](const asio::error_code& ec, asio::ip::tcp::socket socket) {
            // An accept that completed just before stop() closed the acceptor carries no error.
            // The is_open() test drops it, as its abort entry would be added after stop() had run
            // the list. After other errors accepting goes on.
            if (ec == asio::error::operation_aborted || !acceptor.is_open()) return;
            if (!ec) {
                auto connection = make(std::move(socket), impl->nextConnection());
                std::weak_ptr weak = connection;
                // Weak, so the list does not keep an ended connection alive; its entry then does
                // nothing.
                impl->aborts.push_back([weak] {
                    if (auto c = weak.lock()) c->abort();
                });
                connection->start();
            }
            acceptLoop(impl, acceptor, make);
        });
}

#if KESTRIN_SIM_TLS
// Hashes the first certificate in the file, which is the server's own since the chain follows it.
// The 32 bytes of SHA-256 give 64 hex digits and 31 colons, 95 characters.
std::string certificateFingerprint(const std::string& file) {
    std::FILE* f = std::fopen(file.c_str(), "rb");
    if (!f) throw std::runtime_error("cannot read the certificate " + file);
    X509* certificate = PEM_read_X509(f, nullptr, nullptr, nullptr);
    std::fclose(f);
    if (!certificate) throw std::runtime_error("no PEM certificate in " + file);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    X509_digest(certificate, EVP_sha256(), digest, &length);
    X509_free(certificate);
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        if (i > 0) out += ':';
        out += kHex[digest[i] >> 4];
        out += kHex[digest[i] & 15];
    }
    return out;
}
#endif

}  // namespace

WebEndpoint::WebEndpoint(asio::io_context& io, std::shared_ptr<ServerState> state,
                         const std::string& host, const WebOptions& options,
                         std::function<std::size_t()> nextConnection)
    : impl_(std::make_shared<Impl>(io, std::move(state), std::move(nextConnection), options)) {
    if (options.httpPort) {
        listenOn(impl_->http, host, *options.httpPort);
        impl_->httpPort = impl_->http.local_endpoint().port();
        // The lambda can hold a plain pointer because the accept handler that calls it holds the
        // shared_ptr.
        acceptLoop(impl_, impl_->http,
                   [impl = impl_.get()](asio::ip::tcp::socket s, std::size_t id) {
                       ++impl->httpCount;
                       return std::make_shared<WebConnection<asio::ip::tcp::socket>>(
                           std::move(s), id, impl->shared_from_this());
                   });
    }
    if (options.httpsPort) {
#if KESTRIN_SIM_TLS
        impl_->tls = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_server);
        impl_->tls->set_options(asio::ssl::context::default_workarounds |
                                asio::ssl::context::no_sslv2 | asio::ssl::context::no_sslv3 |
                                asio::ssl::context::single_dh_use);
        impl_->tls->use_certificate_chain_file(options.certificateFile);
        // OpenSSL compares the key with the certificate loaded above, so a pair that does not
        // match throws here, before the port is opened.
        impl_->tls->use_private_key_file(options.privateKeyFile, asio::ssl::context::pem);
        impl_->fingerprint = certificateFingerprint(options.certificateFile);
        listenOn(impl_->https, host, *options.httpsPort);
        impl_->httpsPort = impl_->https.local_endpoint().port();
        acceptLoop(impl_, impl_->https,
                   [impl = impl_.get()](asio::ip::tcp::socket s, std::size_t id) {
                       // Counted before the handshake, so the difference to tlsHandshakes() is the
                       // clients whose handshake failed or is still running.
                       ++impl->httpsCount;
                       using Tls = asio::ssl::stream<asio::ip::tcp::socket>;
                       return std::make_shared<WebConnection<Tls>>(Tls(std::move(s), *impl->tls),
                                                                   id, impl->shared_from_this());
                   });
#else
        throw std::runtime_error("HTTPS: the test server was built without TLS");
#endif
    }
}

// Gives up this object's reference and closes nothing: a pending accept still holds Impl and its
// open listener. Call stop() first.
WebEndpoint::~WebEndpoint() = default;

void WebEndpoint::stop() {
    asio::error_code ignored;
    impl_->http.close(ignored);
    impl_->https.close(ignored);
    for (auto& abort : impl_->aborts) abort();
    impl_->aborts.clear();
}

std::uint16_t WebEndpoint::httpPort() const {
    return impl_->httpPort;
}
std::uint16_t WebEndpoint::httpsPort() const {
    return impl_->httpsPort;
}
std::string WebEndpoint::fingerprint() const {
    return impl_->fingerprint;
}
std::vector<WebRequestRecord> WebEndpoint::requests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->records;
}
std::size_t WebEndpoint::httpConnections() const {
    return impl_->httpCount;
}
std::size_t WebEndpoint::httpsConnections() const {
    return impl_->httpsCount;
}
std::size_t WebEndpoint::tlsHandshakes() const {
    return impl_->handshakes;
}

}  // namespace ts3sim
