// The host-key fingerprint as OpenSSH writes it, and how a fingerprint from the settings is
// compared with it. (The checks against a live server are in query_ssh_test.cpp.)
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <libssh/libssh.h>

#include "query/ssh/HostKeyCheck.h"

using namespace kestrin;

namespace {

struct KeyFree {
    void operator()(ssh_key key) const noexcept { ssh_key_free(key); }
};
using Key = std::unique_ptr<ssh_key_struct, KeyFree>;

Key PublicKey(const std::string& base64) {
    ssh_key key = nullptr;
    EXPECT_EQ(
        ssh_pki_import_pubkey_base64(
            base64.c_str(),
            ssh_key_type_from_name(base64.starts_with("AAAAB3") ? "ssh-rsa" : "ssh-ed25519"), &key),
        SSH_OK);
    return Key(key);
}

// Keys and what "ssh-keygen -lf" shows for them: base64 without its "=" padding.
TEST(Fingerprint, IsOpenSshsSha256Form) {
    EXPECT_EQ(Fingerprint(PublicKey("AAAAC3NzaC1lZDI1NTE5AAAAIKEhne5ehVuq/"
                                    "C0D5Luls9xXfhvmLGgq+pLvsdVBcAT/")
                              .get()),
              "SHA256:F7mN007oURSNScm9//wiUFRk6Nx8PnUilk817vAAll4");
    EXPECT_EQ(
        Fingerprint(PublicKey("AAAAB3NzaC1yc2EAAAADAQABAAAAgQC11d0REGrZmZAzlITEk2ekt4EyT/"
                              "+EVDdCKeKcRDGf/btqeP6u40bWI4q5oGvjvZg9pzMZoqZDDFomT/"
                              "tdRX2yxiaRPwPsaYlrRhbAJlrfxY2B7S73zjeDAkfhHI0ZR0+ytzJGoyNPMtixdxoh3"
                              "iyid63j3qSWXD9AFjUV/TWD5w==")
                        .get()),
        "SHA256:6QebDLBCuofmqIFQn48uSFYrD82WPkwju3Kc6rmn5oY");
}

struct Comparison {
    const char* expected;
    bool same;
};

class SameFingerprintAs : public testing::TestWithParam<Comparison> {};

TEST_P(SameFingerprintAs, TheOfferedOne) {
    EXPECT_EQ(
        SameFingerprint("SHA256:F7mN007oURSNScm9//wiUFRk6Nx8PnUilk817vAAll4", GetParam().expected),
        GetParam().same);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, SameFingerprintAs,
    testing::Values(Comparison{"SHA256:F7mN007oURSNScm9//wiUFRk6Nx8PnUilk817vAAll4", true},
                    // As some tools print it: padded, with blanks around.
                    Comparison{" SHA256:F7mN007oURSNScm9//wiUFRk6Nx8PnUilk817vAAll4= ", true},
                    // Base64 is case-sensitive; one letter off is another key.
                    Comparison{"SHA256:f7mN007oURSNScm9//wiUFRk6Nx8PnUilk817vAAll4", false},
                    Comparison{"SHA256:F7mN007oURSNScm9//wiUFRk6Nx8PnUilk817vAAll", false},
                    Comparison{"F7mN007oURSNScm9//wiUFRk6Nx8PnUilk817vAAll4", false},
                    Comparison{"MD5:F7mN007oURSNScm9//wiUFRk6Nx8PnUilk817vAAll4", false},
                    Comparison{"SHA256:", false}, Comparison{"", false}));

}  // namespace
