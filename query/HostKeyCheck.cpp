/*
 * Turns libssh's server key into a fingerprint and accepts it by returning or refuses it by
 * throwing. The known_hosts entries are read first and passed in; leaving them out makes the
 * expected fingerprint the sole judge. Refusals share one helper, so host and port lead the values
 * of each message.
 */
#include "query/HostKeyCheck.h"

#include <kestrin/KestrinTS3.h>
#include "platform/File.h"
#include "query/Messages.h"
#include "text/Ascii.h"

namespace kestrin {

namespace {

using messages::Message;

// Without the blanks around it and the "=" padding of its base64.
std::string_view Trimmed(std::string_view text) {
    // Blanks and padding may alternate at the end, so both are stripped again each round:
    // "SHA256:ab= " loses the blank, then the "=", and ends as "SHA256:ab".
    for (text = TrimBlanks(text); text.ends_with('='); text = TrimBlanks(text))
        text.remove_suffix(1);
    return text;
}

[[noreturn]] void Refuse(TLanguage language, Message format, const std::string& host, uint16_t port,
                         std::initializer_list<std::string> more) {
    // The message formats take their values by position: host, port, then whatever the caller
    // adds.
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
    // Freed before text is tested, so the hash is released on the failing path too.
    ssh_clean_pubkey_hash(&hash);
    if (!text) return {};
    std::string fingerprint(Trimmed(text));
    ssh_string_free_char(text);
    return fingerprint;
}

bool SameFingerprint(std::string_view offered, std::string_view expected) {
    offered = Trimmed(offered);
    expected = Trimmed(expected);
    // Without the prefix test, two empty texts would count as the same fingerprint.
    return offered.starts_with("SHA256:") && offered == expected;
}

bool GivesFingerprint(std::string_view expected) {
    // Text of nothing but blanks and "=" counts as not given.
    return !Trimmed(expected).empty();
}

KnownHosts ReadKnownHosts(const std::string& path, const std::string& host, uint16_t port,
                          const std::string& shownHost, TLanguage language) {
    std::string text;
    std::string error;
    std::string reason;
    switch (platform::ReadRegularFile(path, KnownHostsMaxSize, text, error)) {
        case platform::RegularFileRead::Done:
        // A missing file is no error: it gives an object without entries, and the key is then
        // judged as unknown.
        case platform::RegularFileRead::Missing:
            return KnownHosts(text, host, port);
        case platform::RegularFileRead::NotRegular:
            reason = messages::Format(language, Message::KnownHostsNotAFile, {path});
            break;
        case platform::RegularFileRead::TooLarge:
            reason = messages::Format(language, Message::KnownHostsTooLarge,
                                      {path, std::to_string(KnownHostsMaxSize)});
            break;
        case platform::RegularFileRead::Failed:
            reason = messages::Format(language, Message::KnownHostsReadFailed, {path, error});
            break;
    }
    Refuse(language, Message::HostKeyUnreadable, shownHost, port, {reason});
}

void CheckHostKey(ssh_session session, std::string_view expected,
                  const std::optional<KnownHosts>& knownHosts, const std::string& knownHostsPath,
                  const std::string& host, uint16_t port, TLanguage language) {
    ssh_key offered = nullptr;
    if (ssh_get_server_publickey(session, &offered) != SSH_OK || !offered)
        Refuse(language, Message::HostKeyUnreadable, host, port, {ssh_get_error(session)});
    // Takes ownership at once, since each Refuse below leaves by an exception and the key must
    // still be freed.
    const SshKey key(offered);
    const std::string fingerprint = Fingerprint(key.get());
    if (fingerprint.empty())
        Refuse(language, Message::HostKeyUnreadable, host, port, {ssh_get_error(session)});

    // No entries means the fingerprint decides; an empty expected one matches nothing and is
    // refused.
    if (!knownHosts) {
        if (SameFingerprint(fingerprint, expected)) return;
        Refuse(language, Message::HostKeyMismatch, host, port,
               {fingerprint, VisibleText(expected)});
    }
    switch (knownHosts->Judge(key.get())) {
        case HostKeyVerdict::Known:
            return;
        case HostKeyVerdict::Revoked:
            // Refuse does not return, so these cases need no break.
            Refuse(language, Message::HostKeyRevoked, host, port, {fingerprint, knownHostsPath});
        case HostKeyVerdict::CertificateAuthority:
            Refuse(language, Message::HostKeyOnlyAuthority, host, port,
                   {fingerprint, knownHostsPath});
        case HostKeyVerdict::Changed:
            Refuse(language, Message::HostKeyChanged, host, port, {fingerprint, knownHostsPath});
        case HostKeyVerdict::Unknown:
            break;
    }
    // Reached by falling out of the switch, so a verdict without a case of its own is refused as
    // well.
    Refuse(language, Message::HostKeyUnknown, host, port, {fingerprint, knownHostsPath});
}

}  // namespace kestrin
