/*
 * Decides whether the key a server offers is accepted, and turns each refusal into a thrown
 * FailureCarrier. ReadKnownHosts parses the file into entries for one host and port; CheckHostKey
 * then judges the offered key by them or, when handed none, by comparing its fingerprint with the
 * expected text. A normal return from CheckHostKey is the only sign of acceptance, so its callers
 * must let the exception stop the connection.
 */
#include "query/ssh/HostKeyCheck.h"

#include "platform/File.h"
#include "query/core/Failure.h"
#include "query/ssh/Libssh.h"
#include "text/Ascii.h"

namespace kestrin {

namespace {

using Kind = Failure::Kind;
using Reason = Failure::Reason;

// Without the blanks around it and the "=" padding of its base64.
std::string_view Trimmed(std::string_view text) {
    // Blanks are trimmed again after each "=" removed, so "SHA256:ab= = " ends as "SHA256:ab".
    for (text = TrimBlanks(text); text.ends_with('='); text = TrimBlanks(text))
        text.remove_suffix(1);
    return text;
}

[[noreturn]] void Refuse(Failure failure, const std::string& host, uint16_t port) {
    failure.Host = host;
    failure.Port = port;
    throw FailureCarrier{std::move(failure)};
}

// The key of the server is not trusted: fingerprint names the one offered, path the file.
[[noreturn]] void Distrust(Kind what, const std::string& host, uint16_t port,
                           const std::string& fingerprint, const std::string& path) {
    Failure failure = FailureOf(what);
    failure.Fingerprint = fingerprint;
    failure.Path = path;
    Refuse(std::move(failure), host, port);
}

[[noreturn]] void Unreadable(ssh_session session, const std::string& host, uint16_t port) {
    Failure failure = FailureOf(Kind::HostKeyUnreadable, Reason::Detail);
    failure.Detail = Libssh().ssh_get_error(session);
    Refuse(std::move(failure), host, port);
}

}  // namespace

std::string Fingerprint(ssh_key key) {
    unsigned char* hash = nullptr;
    size_t length = 0;
    if (Libssh().ssh_get_publickey_hash(key, SSH_PUBLICKEY_HASH_SHA256, &hash, &length) != 0)
        return {};
    char* text = Libssh().ssh_get_fingerprint_hash(SSH_PUBLICKEY_HASH_SHA256, hash, length);
    // The hash is freed before text is tested, so that a null text does not leak it.
    Libssh().ssh_clean_pubkey_hash(&hash);
    if (!text) return {};
    std::string fingerprint(Trimmed(text));
    Libssh().ssh_string_free_char(text);
    return fingerprint;
}

bool SameFingerprint(std::string_view offered, std::string_view expected) {
    offered = Trimmed(offered);
    expected = Trimmed(expected);
    // The prefix test keeps two empty texts from matching. It is case-sensitive: an expected
    // "sha256:..." is refused.
    return offered.starts_with("SHA256:") && offered == expected;
}

bool GivesFingerprint(std::string_view expected) {
    // Text of blanks or "=" alone counts as no fingerprint given.
    return !Trimmed(expected).empty();
}

KnownHosts ReadKnownHosts(const std::string& path, const std::string& host, uint16_t port,
                          const std::string& shownHost) {
    std::string text;
    std::string error;
    Failure failure = FailureOf(Kind::HostKeyUnreadable);
    switch (platform::ReadRegularFile(path, KnownHostsMaxSize, text, error)) {
        case platform::RegularFileRead::Done:
        // A missing file goes on with empty text: with no entries, the later check ends in
        // HostKeyUnknown, not in a read failure.
        case platform::RegularFileRead::Missing:
            return KnownHosts(text, host, port);
        case platform::RegularFileRead::NotRegular:
            failure.Why = Reason::NotAFile;
            break;
        case platform::RegularFileRead::TooLarge:
            failure.Why = Reason::FileTooLarge;
            failure.Limit = static_cast<int64_t>(KnownHostsMaxSize);
            break;
        case platform::RegularFileRead::Failed:
            failure.Why = Reason::ReadFailed;
            failure.Detail = error;
            break;
    }
    failure.Path = path;
    Refuse(std::move(failure), shownHost, port);
}

void CheckHostKey(ssh_session session, std::string_view expected,
                  const std::optional<KnownHosts>& knownHosts, const std::string& knownHostsPath,
                  const std::string& host, uint16_t port) {
    ssh_key offered = nullptr;
    if (Libssh().ssh_get_server_publickey(session, &offered) != SSH_OK || !offered)
        Unreadable(session, host, port);
    // Owns the key from here on, so that it is released on return and on every throw below.
    const SshKey key(offered);
    const std::string fingerprint = Fingerprint(key.get());
    if (fingerprint.empty()) Unreadable(session, host, port);

    // Without entries the expected fingerprint decides alone; an empty one matches nothing and so
    // ends in HostKeyMismatch.
    if (!knownHosts) {
        if (SameFingerprint(fingerprint, expected)) return;
        Failure failure = FailureOf(Kind::HostKeyMismatch);
        failure.Fingerprint = fingerprint;
        failure.Expected = expected;
        Refuse(std::move(failure), host, port);
    }
    switch (knownHosts->Judge(key.get())) {
        case HostKeyVerdict::Known:
            return;
        case HostKeyVerdict::Revoked:
            // Distrust never returns, so these cases need no break and cannot fall into the next.
            Distrust(Kind::HostKeyRevoked, host, port, fingerprint, knownHostsPath);
        case HostKeyVerdict::CertificateAuthority:
            Distrust(Kind::HostKeyOnlyAuthority, host, port, fingerprint, knownHostsPath);
        case HostKeyVerdict::Changed:
            Distrust(Kind::HostKeyChanged, host, port, fingerprint, knownHostsPath);
        case HostKeyVerdict::Unknown:
            break;
    }
    // Stands after the switch so that a verdict without a case of its own is refused too.
    Distrust(Kind::HostKeyUnknown, host, port, fingerprint, knownHostsPath);
}

}  // namespace kestrin
