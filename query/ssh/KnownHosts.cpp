#include "query/ssh/KnownHosts.h"

#include <algorithm>
#include <utility>

#include "text/Ascii.h"

namespace kestrin {

namespace {

constexpr std::string_view Utf8Mark = "\xEF\xBB\xBF";

// The key of a line ("patterns type base64 [comment]") when its patterns name hostPort, or
// whatever they name when hostPort is null. Null for a line that names another host or
// cannot be read: OpenSSH skips such a line too.
SshKey KeyOfLine(const char* hostPort, const std::string& line) {
    ssh_knownhosts_entry* parsed = nullptr;
    if (Libssh().ssh_known_hosts_parse_line(hostPort, line.c_str(), &parsed) != SSH_OK || !parsed)
        return nullptr;
    const SshKnownHostsEntry entry(parsed);
    return SshKey(std::exchange(entry->publickey, nullptr));
}

// A line whose negated pattern ("!name") names the host is not for it, whatever its other
// patterns say. libssh takes no negation and would read such a line as matching.
bool ExcludesHost(const std::string& hostPort, const std::string& line) {
    const size_t fieldEnd = std::min(line.find(' '), line.size());
    const std::string rest = line.substr(fieldEnd);
    size_t start = 0;
    while (start < fieldEnd) {
        const size_t end = std::min(line.find(',', start), fieldEnd);
        if (line[start] == '!' &&
            KeyOfLine(hostPort.c_str(), line.substr(start + 1, end - start - 1) + rest))
            return true;
        start = end + 1;
    }
    return false;
}

// The line as libssh reads it: fields apart by spaces (it does not split at tabs, as OpenSSH
// does), without leading blanks or the CR of a CR LF end.
std::string Normalized(std::string line) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::replace(line.begin(), line.end(), '\t', ' ');
    line.erase(0, std::min(line.find_first_not_of(' '), line.size()));
    return line;
}

bool Holds(const std::vector<SshKey>& keys, ssh_key key) {
    return std::any_of(keys.begin(), keys.end(), [key](const SshKey& listed) {
        return Libssh().ssh_key_cmp(listed.get(), key, SSH_KEY_CMP_PUBLIC) == 0;
    });
}

}  // namespace

KnownHosts::KnownHosts(std::string_view text, const std::string& host, uint16_t port) {
    // Names are matched in lower case, as libssh and OpenSSH match them.
    const std::string name = AsciiLowerCase(host);
    FHostPort = port == 22 ? name : "[" + name + "]:" + std::to_string(port);
    if (text.starts_with(Utf8Mark)) text.remove_prefix(Utf8Mark.size());
    while (!text.empty()) {
        const size_t end = std::min(text.find('\n'), text.size());
        Take(std::string(text.substr(0, end)));
        text.remove_prefix(std::min(end + 1, text.size()));
    }
}

void KnownHosts::Take(std::string line) {
    line = Normalized(std::move(line));
    if (line.empty() || line.front() == '#') return;
    if (line.front() == '@') {
        const size_t end = std::min(line.find(' '), line.size());
        TakeMarked(std::string_view(line).substr(0, end), line.substr(end));
        return;
    }
    if (ExcludesHost(FHostPort, line)) return;
    if (SshKey key = KeyOfLine(FHostPort.c_str(), line)) FHostKeys.push_back(std::move(key));
}

// A revoked key must never be accepted: it is refused for every host, not only those its line
// names, since whoever holds it can offer it under any name. Unknown markers are skipped, as
// OpenSSH skips them.
void KnownHosts::TakeMarked(std::string_view marker, const std::string& rest) {
    if (marker == "@revoked") {
        if (SshKey key = KeyOfLine(nullptr, rest)) FRevoked.push_back(std::move(key));
    } else if (marker == "@cert-authority" && !ExcludesHost(FHostPort, Normalized(rest))) {
        if (SshKey key = KeyOfLine(FHostPort.c_str(), rest)) FAuthorities.push_back(std::move(key));
    }
}

bool KnownHosts::Revoked(ssh_key key) const {
    return Holds(FRevoked, key);
}

HostKeyVerdict KnownHosts::Judge(ssh_key offered) const {
    if (Revoked(offered)) return HostKeyVerdict::Revoked;
    if (Holds(FHostKeys, offered)) return HostKeyVerdict::Known;
    if (!FHostKeys.empty()) return HostKeyVerdict::Changed;
    if (Holds(FAuthorities, offered)) return HostKeyVerdict::CertificateAuthority;
    return HostKeyVerdict::Unknown;
}

std::vector<ssh_keytypes_e> KnownHosts::KeyTypes() const {
    std::vector<ssh_keytypes_e> types;
    for (const SshKey& key : FHostKeys) {
        const ssh_keytypes_e type = Libssh().ssh_key_type(key.get());
        if (!Revoked(key.get()) && std::find(types.begin(), types.end(), type) == types.end())
            types.push_back(type);
    }
    return types;
}

}  // namespace kestrin
