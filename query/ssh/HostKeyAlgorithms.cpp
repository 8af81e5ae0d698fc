#include "query/ssh/HostKeyAlgorithms.h"

#include <algorithm>
#include <string_view>

namespace kestrin {

namespace {

struct Algorithm {
    std::string_view name;
    ssh_keytypes_e type;
};

// libssh's default host key algorithms in its order of preference (0.10), which it does not
// hand out. ssh_options_set drops those its build lacks.
constexpr Algorithm Defaults[] = {
    {"ssh-ed25519", SSH_KEYTYPE_ED25519},
    {"ecdsa-sha2-nistp521", SSH_KEYTYPE_ECDSA_P521},
    {"ecdsa-sha2-nistp384", SSH_KEYTYPE_ECDSA_P384},
    {"ecdsa-sha2-nistp256", SSH_KEYTYPE_ECDSA_P256},
    {"sk-ssh-ed25519@openssh.com", SSH_KEYTYPE_SK_ED25519},
    {"sk-ecdsa-sha2-nistp256@openssh.com", SSH_KEYTYPE_SK_ECDSA},
    {"rsa-sha2-512", SSH_KEYTYPE_RSA},
    {"rsa-sha2-256", SSH_KEYTYPE_RSA},
};

}  // namespace

std::string HostKeyAlgorithms(const std::vector<ssh_keytypes_e>& listed) {
    const auto isListed = [&](const Algorithm& algorithm) {
        return std::find(listed.begin(), listed.end(), algorithm.type) != listed.end();
    };
    std::string names;
    const auto add = [&](bool listedOnes) {
        for (const Algorithm& algorithm : Defaults) {
            if (isListed(algorithm) != listedOnes) continue;
            if (!names.empty()) names += ',';
            names += algorithm.name;
        }
    };
    add(true);
    add(false);
    return names;
}

}  // namespace kestrin
