#include "query/HostKeyCheck.h"

#include <memory>

#include <kestrin/KestrinTS3.h>
#include "query/Messages.h"

namespace kestrin {

namespace {

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '='))
        text.remove_suffix(1);
    return text;
}

struct KeyFree {
    void operator()(ssh_key key) const noexcept { ssh_key_free(key); }
};

using messages::Message;

[[noreturn]] void Refuse(TLanguage language, Message format, const std::string& host, uint16_t port,
                         std::initializer_list<std::string> more) {
    std::vector<std::string> values{host, std::to_string(port)};
    values.insert(values.end(), more);
    throw TNetworkError(messages::Format(language, format, values));
}

}  // namespace

std::string Fingerprint(ssh_key key) {
    unsigned char* hash = nullptr;
    size_t length = 0;
    if (ssh_get_publickey_hash(key, SSH_PUBLICKEY_HASH_SHA256, &hash, &length) != 0) return {};
    char* text = ssh_get_fingerprint_hash(SSH_PUBLICKEY_HASH_SHA256, hash, length);
    ssh_clean_pubkey_hash(&hash);
    if (!text) return {};
    std::string fingerprint(Trimmed(text));
    ssh_string_free_char(text);
    return fingerprint;
}

bool SameFingerprint(std::string_view offered, std::string_view expected) {
    offered = Trimmed(offered);
    expected = Trimmed(expected);
    return offered.starts_with("SHA256:") && offered == expected;
}

void CheckHostKey(ssh_session session, std::string_view expected, const std::string& knownHostsPath,
                  const std::string& host, uint16_t port, TLanguage language) {
    ssh_key offered = nullptr;
    if (ssh_get_server_publickey(session, &offered) != SSH_OK || !offered)
        Refuse(language, Message::HostKeyUnreadable, host, port, {ssh_get_error(session)});
    const std::unique_ptr<ssh_key_struct, KeyFree> key(offered);
    const std::string fingerprint = Fingerprint(key.get());
    if (fingerprint.empty())
        Refuse(language, Message::HostKeyUnreadable, host, port, {ssh_get_error(session)});

    if (!Trimmed(expected).empty()) {
        if (SameFingerprint(fingerprint, expected)) return;
        Refuse(language, Message::HostKeyMismatch, host, port,
               {fingerprint, VisibleText(expected)});
    }
    switch (ssh_session_is_known_server(session)) {
        case SSH_KNOWN_HOSTS_OK:
            return;
        case SSH_KNOWN_HOSTS_CHANGED:
        case SSH_KNOWN_HOSTS_OTHER:
            Refuse(language, Message::HostKeyChanged, host, port, {fingerprint, knownHostsPath});
        case SSH_KNOWN_HOSTS_UNKNOWN:
        case SSH_KNOWN_HOSTS_NOT_FOUND:
            Refuse(language, Message::HostKeyUnknown, host, port, {fingerprint, knownHostsPath});
        case SSH_KNOWN_HOSTS_ERROR:
            break;
    }
    Refuse(language, Message::HostKeyUnreadable, host, port, {ssh_get_error(session)});
}

}  // namespace kestrin
