/*
 * Offers query connections over SSH: it accepts TCP clients, takes them through key exchange,
 * login and a shell request, and then copies bytes between the shell channel and a socket obtained
 * from openQuery. One thread runs the asio loop that accepts; each client is then served to its
 * end on a thread of its own, through setUp and pump, with its login state filled in by libssh
 * callbacks. The threads share the host key's bind, the atomic counters and the stopping flag,
 * which the waiting loops test between slices of 50 ms.
 */
#include "sim/SshEndpoint.h"

#include <libssh/callbacks.h>
#include <libssh/libssh.h>
#include <libssh/server.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <asio.hpp>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <list>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <thread>

namespace ts3sim {

namespace {

using Clock = std::chrono::steady_clock;
// Every wait of a client's thread is cut into slices this long, so that a stopping endpoint
// is noticed at once.
constexpr int kSliceMs = 50;

ssh_key loadOrMakeKey(const std::string& file) {
    ssh_key key = nullptr;
    // An empty file name makes a new key for this endpoint, so its fingerprint differs from one
    // endpoint to the next; a file keeps it the same. The caller owns the returned key.
    const int rc = file.empty()
                       ? ssh_pki_generate(SSH_KEYTYPE_RSA, 2048, &key)
                       : ssh_pki_import_privkey_file(file.c_str(), nullptr, nullptr, nullptr, &key);
    if (rc != SSH_OK || !key) throw std::runtime_error("ts3sim: no SSH host key from " + file);
    return key;
}

std::string fingerprintOf(ssh_key key) {
    unsigned char* hash = nullptr;
    size_t length = 0;
    if (ssh_get_publickey_hash(key, SSH_PUBLICKEY_HASH_SHA256, &hash, &length) != 0) return {};
    char* text = ssh_get_fingerprint_hash(SSH_PUBLICKEY_HASH_SHA256, hash, length);
    ssh_clean_pubkey_hash(&hash);
    std::string fingerprint = text ? text : "";
    ssh_string_free_char(text);
    return fingerprint;
}

std::string publicKeyOf(ssh_key key) {
    char* base64 = nullptr;
    if (ssh_pki_export_pubkey_base64(key, &base64) != SSH_OK) return {};
    std::string line = std::string(ssh_key_type_to_char(ssh_key_type(key))) + " " + base64;
    ssh_string_free_char(base64);
    return line;
}

// Waits a slice for the SSH socket (for room when libssh holds bytes to send) and the query
// socket, when there is one. False when the socket failed.
bool waitSlice(ssh_session session, int querySocket) {
    // libssh's poll flags say "write pending" until its next poll; a flush tells for sure.
    const bool sending = ssh_blocking_flush(session, 0) == SSH_AGAIN;
    // POLLOUT is asked for only while bytes are pending: a socket with room is ready at once, and
    // the loop would spin instead of sleeping. A querySocket of -1 leaves the second entry out of
    // the count.
    std::array<pollfd, 2> fds{
        pollfd{ssh_get_fd(session), static_cast<short>(POLLIN | (sending ? POLLOUT : 0)), 0},
        pollfd{querySocket, POLLIN, 0}};
    const int r = ::poll(fds.data(), querySocket >= 0 ? 2 : 1, kSliceMs);
    return r >= 0 || errno == EINTR;
}

}  // namespace

struct SshEndpoint::Impl {
    SshOptions options;
    CheckLogin checkLogin;
    OpenQuery openQuery;
    // Used by every client thread to accept its session, so it is freed only after they are
    // joined.
    ssh_bind bind = nullptr;
    std::string fingerprint;
    std::string publicKey;

    asio::io_context io;
    asio::ip::tcp::acceptor acceptor{io};
    std::uint16_t port = 0;
    std::thread acceptThread;
    std::mutex clientsMutex;
    std::list<std::thread> clients;

    std::atomic<bool> stopping{false};
    std::atomic<std::size_t> authAttempts{0};
    std::atomic<std::size_t> ptyRequests{0};
    std::atomic<std::size_t> clientsEnded{0};

    // One client's progress through the callbacks.
    struct Client {
        Impl* endpoint = nullptr;
        ssh_channel channel = nullptr;
        std::string user;
        bool authenticated = false;
        bool pty = false;
        bool shell = false;
        // libssh keeps a pointer to this struct, so it has to live as long as the channel; serve
        // frees the channel before its Client goes out of scope.
        ssh_channel_callbacks_struct channelCallbacks{};
    };

    void accept() {
        acceptor.async_accept([this](const asio::error_code& ec, asio::ip::tcp::socket socket) {
            // Returning without a new accept leaves the io loop without work, which lets run() and
            // the accept thread end. Other errors fall through to the next accept.
            if (ec == asio::error::operation_aborted || stopping) return;
            if (!ec) {
                asio::error_code ignored;
                socket.set_option(asio::ip::tcp::no_delay(true), ignored);
                // release takes the descriptor out of asio's hands, so the socket's destructor
                // does not close it and serve can give it to libssh.
                const int fd = socket.release(ignored);
                if (!ignored) {
                    const std::lock_guard lock(clientsMutex);
                    clients.emplace_back([this, fd] { serve(fd); });
                }
            }
            accept();
        });
    }

    void serve(int fd) {
        ssh_session session = ssh_new();
        if (!session || ssh_bind_accept_fd(bind, session, fd) != SSH_OK) {
            ::close(fd);
            if (session) ssh_free(session);
            ++clientsEnded;
            return;
        }
        Client client;
        client.endpoint = this;
        ssh_server_callbacks_struct callbacks{};
        callbacks.userdata = &client;
        callbacks.auth_password_function = [](ssh_session, const char* user, const char* password,
                                              void* data) {
            auto& c = *static_cast<Client*>(data);
            ++c.endpoint->authAttempts;
            if (!c.endpoint->checkLogin(user, password)) return int(SSH_AUTH_DENIED);
            c.user = user;
            c.authenticated = true;
            return int(SSH_AUTH_SUCCESS);
        };
        // Clients often ask with "none" first to learn the methods; that counts too, so such a
        // probe and one password make 2 attempts.
        callbacks.auth_none_function = [](ssh_session, const char*, void* data) {
            ++static_cast<Client*>(data)->endpoint->authAttempts;
            return int(SSH_AUTH_DENIED);
        };
        callbacks.channel_open_request_session_function = [](ssh_session s, void* data) {
            auto& c = *static_cast<Client*>(data);
            // One session channel per connection, and only after the login.
            if (!c.authenticated || c.channel) return ssh_channel(nullptr);
            c.channel = ssh_channel_new(s);
            if (c.channel) ssh_set_channel_callbacks(c.channel, &c.channelCallbacks);
            return c.channel;
        };
        ssh_callbacks_init(&callbacks);
        // Must be ready before setUp runs, since the channel is opened from a callback during it
        // and takes these callbacks at once.
        watchChannel(client);
        ssh_set_auth_methods(session, options.keyboardInteractive ? SSH_AUTH_METHOD_INTERACTIVE
                                                                  : SSH_AUTH_METHOD_PASSWORD);
        ssh_set_server_callbacks(session, &callbacks);
        ssh_set_message_callback(session, &Impl::keyboardInteractive, &client);
        ssh_set_blocking(session, 0);

        if (setUp(session, client)) {
            // A negative value means there is no query to talk to, and the client is hung up on.
            // Otherwise serve owns the descriptor and closes it after pump, however that ended.
            const std::intptr_t query = openQuery(client.user);
            if (query >= 0) {
                pump(session, client, static_cast<int>(query));
                ::close(static_cast<int>(query));
            }
        }
        if (client.channel) ssh_channel_free(client.channel);
        if (ssh_is_connected(session)) ssh_disconnect(session);
        ssh_free(session);
        ++clientsEnded;
    }

    // Keyboard-interactive, which the server callbacks do not cover: one password prompt, and
    // its answer decided as a password. Any other request gets libssh's default answer.
    static int keyboardInteractive(ssh_session session, ssh_message message, void* data) {
        auto& c = *static_cast<Client*>(data);
        if (!c.endpoint->options.keyboardInteractive ||
            ssh_message_type(message) != SSH_REQUEST_AUTH ||
            ssh_message_subtype(message) != SSH_AUTH_METHOD_INTERACTIVE)
            return 1;
        // Runs twice for a login: the first message brings the user name and gets the prompt, the
        // second brings only the answers. So the name is kept in c.user for the check. Returning 0
        // says the message was handled here, 1 leaves the reply to libssh.
        if (!ssh_message_auth_kbdint_is_response(message)) {
            ++c.endpoint->authAttempts;
            c.user = ssh_message_auth_user(message);
            const char* prompts[] = {"Password: "};
            char echo[] = {0};
            ssh_message_auth_interactive_request(message, "", "", 1, prompts, echo);
            return 0;
        }
        const char* answer = ssh_userauth_kbdint_getnanswers(session) == 1
                                 ? ssh_userauth_kbdint_getanswer(session, 0)
                                 : nullptr;
        if (answer && c.endpoint->checkLogin(c.user, answer)) {
            c.authenticated = true;
            ssh_message_auth_reply_success(message, 0);
            return 0;
        }
        return 1;
    }

    // What the client asks of its channel: a PTY is granted and counted, one shell starts.
    static void watchChannel(Client& client) {
        ssh_channel_callbacks_struct& callbacks = client.channelCallbacks;
        callbacks.userdata = &client;
        callbacks.channel_pty_request_function = [](ssh_session, ssh_channel, const char*, int, int,
                                                    int, int, void* data) {
            auto& c = *static_cast<Client*>(data);
            ++c.endpoint->ptyRequests;
            c.pty = true;
            return 0;
        };
        callbacks.channel_shell_request_function = [](ssh_session, ssh_channel, void* data) {
            auto& c = *static_cast<Client*>(data);
            if (c.shell) return 1;
            c.shell = true;
            return 0;
        };
        ssh_callbacks_init(&callbacks);
    }

    // Handshake, login, channel and shell, within the setup timeout.
    bool setUp(ssh_session session, Client& client) {
        // One deadline spans all the steps, so a slow key exchange leaves less time for the login.
        // It is tested between slices, so a wait can overrun it by about 50 ms.
        const auto deadline = Clock::now() + std::chrono::milliseconds(options.setupTimeoutMs);
        int rc;
        while ((rc = ssh_handle_key_exchange(session)) == SSH_AGAIN) {
            if (stopping || Clock::now() >= deadline || !waitSlice(session, -1)) return false;
        }
        if (rc != SSH_OK) return false;
        ssh_event event = ssh_event_new();
        if (!event) return false;
        ssh_event_add_session(event, session);
        bool ok = true;
        // The callbacks run inside ssh_event_dopoll, on this thread, so the Client needs no lock.
        // Waiting for the shell alone is enough: it needs a channel, and a channel is opened only
        // after the login.
        while (!client.shell) {
            if (stopping || Clock::now() >= deadline || !ssh_is_connected(session) ||
                ssh_event_dopoll(event, kSliceMs) == SSH_ERROR) {
                ok = false;
                break;
            }
        }
        // The session must leave the event before the event is freed, because pump goes on using
        // it.
        ssh_event_remove_session(event, session);
        ssh_event_free(event);
        return ok;
    }

    // Passes bytes both ways until either side ends or the endpoint stops.
    void pump(ssh_session session, Client& client, int query) {
        std::array<char, 16 * 1024> buffer{};
        const std::string prompt = client.user + "> ";
        for (;;) {
            if (stopping) return;
            const int n =
                ssh_channel_read_nonblocking(client.channel, buffer.data(), buffer.size(), 0);
            if (n == SSH_ERROR) return;
            // Client bytes are drained before the end-of-file test below, so the last command of a
            // client that has already closed its side still reaches the query.
            if (n > 0) {
                if (!sendAll(query, std::string_view(buffer.data(), static_cast<size_t>(n))))
                    return;
                continue;
            }
            if (ssh_channel_is_eof(client.channel) || ssh_channel_is_closed(client.channel) ||
                !ssh_is_connected(session))
                return;
            const ssize_t m = ::recv(query, buffer.data(), buffer.size(), MSG_DONTWAIT);
            if (m > 0) {
                const std::string_view bytes(buffer.data(), static_cast<size_t>(m));
                if (!writeChannel(session, client.channel, bytes)) return;
                // Tested on the bytes of one read, not line by line: a read ending in "msg=ok\n\r"
                // is followed by "serveradmin> " for that user, and only for a client that asked
                // for a PTY.
                if (client.pty && bytes.ends_with("\n\r") &&
                    !writeChannel(session, client.channel, prompt))
                    return;
                continue;
            }
            if (m == 0) {
                // The query hung up: so does the channel, after what was sent.
                ssh_channel_send_eof(client.channel);
                ssh_channel_close(client.channel);
                flush(session);
                return;
            }
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return;
            if (!waitSlice(session, query)) return;
        }
    }

    static bool sendAll(int socket, std::string_view bytes) {
        while (!bytes.empty()) {
            // send may take only part: of 100 bytes with 60 sent, the loop goes on with the last
            // 40. MSG_NOSIGNAL turns a closed peer into an error return in place of a signal that
            // would end the process.
            const ssize_t n = ::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            bytes.remove_prefix(static_cast<size_t>(n));
        }
        return true;
    }

    bool writeChannel(ssh_session session, ssh_channel channel, std::string_view bytes) {
        while (!bytes.empty()) {
            if (stopping) return false;
            const int n =
                ssh_channel_write(channel, bytes.data(), static_cast<uint32_t>(bytes.size()));
            if (n == SSH_ERROR) return false;
            if (n > 0) {
                bytes.remove_prefix(static_cast<size_t>(n));
                continue;
            }
            // The client's window is full until it reads.
            if (!waitSlice(session, -1) || ssh_channel_poll(channel, 0) == SSH_ERROR) return false;
        }
        // Written bytes may still sit in libssh's buffer, so success is reported only after they
        // have gone to the socket.
        return flush(session);
    }

    bool flush(ssh_session session) {
        for (;;) {
            const int rc = ssh_blocking_flush(session, 0);
            if (rc != SSH_AGAIN) return rc == SSH_OK;
            if (stopping || !waitSlice(session, -1)) return false;
        }
    }
};

SshEndpoint::SshEndpoint(const std::string& host, std::uint16_t port, SshOptions options,
                         CheckLogin checkLogin, OpenQuery openQuery)
    : impl_(std::make_unique<Impl>()) {
    static std::once_flag initialised;
    std::call_once(initialised, [] { ssh_init(); });
    Impl& s = *impl_;
    s.options = std::move(options);
    s.checkLogin = std::move(checkLogin);
    s.openQuery = std::move(openQuery);
    ssh_key key = loadOrMakeKey(s.options.hostKeyFile);
    s.fingerprint = fingerprintOf(key);
    s.publicKey = publicKeyOf(key);
    s.bind = ssh_bind_new();
    // The bind owns the key from here on.
    if (!s.bind || ssh_bind_options_set(s.bind, SSH_BIND_OPTIONS_IMPORT_KEY, key) != SSH_OK) {
        ssh_key_free(key);
        if (s.bind) ssh_bind_free(s.bind);
        throw std::runtime_error("ts3sim: the SSH endpoint cannot take its host key");
    }
    std::string address = host;
    // Strips the brackets of an IPv6 host: "[::1]" becomes "::1". make_address takes only numeric
    // addresses, which is why localhost is replaced below.
    if (address.size() >= 2 && address.front() == '[')
        address = address.substr(1, address.size() - 2);
    if (address == "localhost") address = "127.0.0.1";
    try {
        asio::ip::tcp::endpoint endpoint(asio::ip::make_address(address), port);
        s.acceptor.open(endpoint.protocol());
        s.acceptor.set_option(asio::ip::tcp::acceptor::reuse_address(true));
        if (endpoint.address().is_v6()) s.acceptor.set_option(asio::ip::v6_only(true));
        s.acceptor.bind(endpoint);
        s.acceptor.listen();
        // Read back because port 0 lets the system choose; port() then gives the real number.
        s.port = s.acceptor.local_endpoint().port();
    } catch (...) {
        // The destructor does not run when the constructor throws, so the bind has to be freed
        // here.
        ssh_bind_free(s.bind);
        throw;
    }
    // The first accept is queued before the thread starts; run() with no work would return at
    // once.
    s.accept();
    s.acceptThread = std::thread([&s] { s.io.run(); });
}

SshEndpoint::~SshEndpoint() {
    Impl& s = *impl_;
    s.stopping = true;
    // Closed on the accept thread, the one that uses the acceptor, since an asio acceptor must not
    // be used from two threads at once. The close aborts the pending accept.
    asio::post(s.io, [&s] {
        asio::error_code ignored;
        s.acceptor.close(ignored);
    });
    // Joined first: after this nothing adds to the clients list, so it can be walked without
    // clientsMutex.
    s.acceptThread.join();
    // No new client can start now; each running one notices within a slice.
    for (auto& client : s.clients) client.join();
    ssh_bind_free(s.bind);
}

std::uint16_t SshEndpoint::port() const {
    return impl_->port;
}

std::string SshEndpoint::fingerprint() const {
    return impl_->fingerprint;
}

std::string SshEndpoint::publicKey() const {
    return impl_->publicKey;
}

std::size_t SshEndpoint::authAttempts() const {
    return impl_->authAttempts;
}

std::size_t SshEndpoint::ptyRequests() const {
    return impl_->ptyRequests;
}

std::size_t SshEndpoint::clientsEnded() const {
    return impl_->clientsEnded;
}

}  // namespace ts3sim
