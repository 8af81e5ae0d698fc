// Reading a known_hosts file for one server: which lines count for it, what the "@" markers
// do, the host key algorithms asked for, and the bounds on the file itself.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <unistd.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <kestrin/KestrinTS3.h>
#include "query/session/Failures.h"
#include "query/ssh/HostKeyAlgorithms.h"
#include "query/ssh/HostKeyCheck.h"
#include "query/ssh/KnownHosts.h"
#include "temp_folder.h"

using namespace kestrin;

namespace {

namespace fs = std::filesystem;

// "{A}" is the key the server offers in every case, "{B}" and "{RSA}" are others.
const std::string KeyA =
    "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIKEhne5ehVuq/C0D5Luls9xXfhvmLGgq+pLvsdVBcAT/";
// The same type as KeyA with other key bytes, so an entry holding it gives Changed through the key
// itself and not through its type.
const std::string KeyB =
    "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAILujO1TlNcxeYABzxQ84X+wNtRKeUjVSnOWh04eQ02qr";
// An ssh-rsa key signs under two algorithm names, rsa-sha2-512 and rsa-sha2-256, which is why one
// line with it puts two entries at the head of the algorithm list.
const std::string KeyRsa =
    "ssh-rsa AAAAB3NzaC1yc2EAAAADAQABAAAAgQC11d0REGrZmZAzlITEk2ekt4EyT/"
    "+EVDdCKeKcRDGf/btqeP6u40bWI4q5oGvjvZg9pzMZoqZDDFomT/"
    "tdRX2yxiaRPwPsaYlrRhbAJlrfxY2B7S73zjeDAkfhHI0ZR0+ytzJGoyNPMtixdxoh3"
    "iyid63j3qSWXD9AFjUV/TWD5w==";
// "[ts.example.org]:10022" hashed by "ssh-keygen -H".
const std::string HashedHost = "|1|Bukyrx9gDafKchUhSvy4m7mGh/o=|31LNPARAI4p2drEvlMNJKqhc0oA=";

// Works on its own copy of the text; text without placeholders comes back unchanged.
std::string Filled(std::string text) {
    // The search starts over from the beginning after each replacement. That ends because no key
    // contains a brace, so a replacement can't bring in a new placeholder. "{A}" doesn't match
    // inside "{RSA}" either, since its brace must stand right before the A.
    for (const auto& [from, to] : {std::pair{"{A}", KeyA}, {"{B}", KeyB}, {"{RSA}", KeyRsa}})
        for (size_t at = text.find(from); at != std::string::npos; at = text.find(from))
            text.replace(at, std::string(from).size(), to);
    return text;
}

// Splits an entry at its first blank: for KeyA the type is the 11 characters before it, and the
// base64 starts at index 12. An entry must therefore carry no host in front. A failed import marks
// the test as failed but doesn't stop it here.
SshKey PublicKey(const std::string& entry) {
    const size_t blank = entry.find(' ');
    ssh_key key = nullptr;
    EXPECT_EQ(
        ssh_pki_import_pubkey_base64(entry.substr(blank + 1).c_str(),
                                     ssh_key_type_from_name(entry.substr(0, blank).c_str()), &key),
        SSH_OK);
    return SshKey(key);
}

// What Make puts at the path. Missing is expected to read like an empty file, while Fifo and
// Folder must make the reading fail.
enum class FileKind { Text, Missing, Fifo, Folder };

// The cases fill this by position, so the order of the fields matters, and a case that sets a late
// field repeats the defaults before it. The name also becomes the test's name and part of its
// folder's name: it must be unique and hold only letters, digits and underscores.
struct ReadCase {
    std::string name;
    std::string text;  // the file's lines
    // What the file says of key A; none: reading the file fails with error in the message.
    std::optional<HostKeyVerdict> verdict;
    // Looked at only when verdict is empty; other cases pass "" just to reach the fields behind
    // it.
    std::string error{};
    std::string host = "ts.example.org";
    uint16_t port = 10022;
    FileKind kind = FileKind::Text;
    // Counted after the placeholders are filled in; a value not above the text's own size adds
    // nothing.
    size_t padTo = 0;  // comment lines before text make the file this large
};

// GoogleTest finds this by argument-dependent lookup and shows the name of a failing case instead
// of the bytes of the struct.
void PrintTo(const ReadCase& c, std::ostream* out) {
    *out << c.name;
}

class KnownHostsFile : public testing::TestWithParam<ReadCase> {
  protected:
    // GoogleTest sets the parameter before it constructs the fixture, so GetParam() can already be
    // used here.
    KnownHostsFile() : folder("known-hosts-" + GetParam().name) {}

    // The case's file as it says, its path.
    fs::path Make(const ReadCase& c) const {
        const fs::path path = folder / "known_hosts";
        std::string text = Filled(c.text);
        // The padding goes in front, which leaves the entry in the file's last bytes:
        // AtTheSizeLimit is Known only if the file is read to its very end.
        if (c.padTo > text.size()) text = Padding(c.padTo - text.size()) + text;
        switch (c.kind) {
            case FileKind::Text:
                // Binary mode keeps "\n" and "\r\n" as written, and with them the exact size, on
                // Windows too. The unnamed stream is closed at the end of the statement, before
                // anything reads the file.
                std::ofstream(path, std::ios::binary) << text;
                break;
            case FileKind::Missing:
                break;
            case FileKind::Folder:
                fs::create_directory(path);
                break;
            case FileKind::Fifo:
#ifdef _WIN32
                // The empty path tells the test to skip the case.
                return {};
#else
                // Nothing ever opens the other end, so a reader that simply opened this FIFO in
                // blocking mode would hang the test instead of failing it.
                EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
                break;
#endif
        }
        return path;
    }

    // Comment lines of exactly size bytes.
    static std::string Padding(size_t size) {
        std::string padding;
        while (padding.size() < size) {
            // Lines of 80 bytes and a shorter last one: 170 bytes become 80, 80 and 10. With 81
            // the last line has a single byte, where the newline replaces the "#" and leaves a
            // blank line.
            const size_t line = std::min<size_t>(size - padding.size(), 80);
            padding += "#" + std::string(line - 1, '-');
            padding.back() = '\n';
        }
        return padding;
    }

    testing_support::TempFolder folder;
};

TEST_P(KnownHostsFile, JudgesTheOfferedKey) {
    const ReadCase& c = GetParam();
    const fs::path path = Make(c);
    if (path.empty()) GTEST_SKIP() << "no FIFO on this system";
    const SshKey offered = PublicKey(KeyA);
    if (c.verdict) {
        const KnownHosts known = ReadKnownHosts(path.string(), c.host, c.port, c.host);
        EXPECT_EQ(known.Judge(offered.get()), *c.verdict);
        return;
    }
    // The failure is checked twice: first as the carried value with its kind and path, then as the
    // German message that RaiseFailure makes of it, since the expected texts are German.
    try {
        ReadKnownHosts(path.string(), c.host, c.port, c.host);
        FAIL() << "read";
    } catch (const FailureCarrier& carried) {
        EXPECT_EQ(carried.Value.What, Failure::Kind::HostKeyUnreadable);
        EXPECT_EQ(carried.Value.Path, path.string());
        try {
            RaiseFailure(carried.Value, TLanguage::German);
        } catch (const TNetworkError& e) {
            EXPECT_NE(e.Message().find(c.error), std::string::npos) << e.Message();
            EXPECT_NE(e.Message().find(path.string()), std::string::npos) << e.Message();
        }
    }
}

using enum HostKeyVerdict;

// A revoked key outweighs a plain entry in either order, and a plain entry with another key gives
// Changed even beside a matching "@cert-authority" line. PastTheSizeLimit spells the limit out in
// its message, so a change to KnownHostsMaxSize has to be carried over there.
INSTANTIATE_TEST_SUITE_P(
    Cases, KnownHostsFile,
    testing::Values(
        ReadCase{"PlainEntry", "[ts.example.org]:10022 {A}\n", Known},
        ReadCase{"OtherPort", "[ts.example.org]:10023 {A}\n", Unknown},
        // On port 22 the host stands without brackets and port.
        ReadCase{"Port22", "ts.example.org {A}\n", Known, "", "ts.example.org", 22},
        ReadCase{"HostInCapitals", "[ts.example.org]:10022 {A}\n", Known, "", "TS.Example.ORG"},
        ReadCase{"Ipv6", "[2001:db8::1]:10022 {A}\n", Known, "", "2001:db8::1"},
        ReadCase{"Hashed", HashedHost + " {A}\n", Known},
        ReadCase{"HashedForAnotherPort", HashedHost + " {A}\n", Unknown, "", "ts.example.org",
                 10023},
        ReadCase{"Wildcard", "[*.example.org]:10022 {A}\n", Known},
        ReadCase{"OneOfSeveralPatterns", "old.example.org,[ts.example.org]:10022 {A}\n", Known},
        ReadCase{"NegatedPatternExcludes", "[*.example.org]:10022,![ts.example.org]:10022 {A}\n",
                 Unknown},
        ReadCase{"Revoked", "@revoked [ts.example.org]:10022 {A}\n", Revoked},
        ReadCase{"RevokedAfterPlainEntry",
                 "[ts.example.org]:10022 {A}\n@revoked [ts.example.org]:10022 {A}\n", Revoked},
        ReadCase{"RevokedBeforePlainEntry",
                 "@revoked [ts.example.org]:10022 {A}\n[ts.example.org]:10022 {A}\n", Revoked},
        // A revoked key is refused whichever host its line names.
        ReadCase{"RevokedForAnotherHost",
                 "[ts.example.org]:10022 {A}\n@revoked other.example {A}\n", Revoked},
        ReadCase{"AnotherKeyRevoked", "[ts.example.org]:10022 {A}\n@revoked * {B}\n", Known},
        ReadCase{"CertAuthorityOnly", "@cert-authority [ts.example.org]:10022 {A}\n",
                 CertificateAuthority},
        ReadCase{"CertAuthorityForAnyHost", "@cert-authority * {A}\n", CertificateAuthority},
        ReadCase{"UnknownMarker", "@trusted [ts.example.org]:10022 {A}\n", Unknown},
        ReadCase{"AnotherKey", "[ts.example.org]:10022 {B}\n", Changed},
        ReadCase{"AnotherKeyType", "[ts.example.org]:10022 {RSA}\n", Changed},
        ReadCase{"AnotherKeyBesideCertAuthority",
                 "@cert-authority * {A}\n[ts.example.org]:10022 {B}\n", Changed},
        ReadCase{"CrLf", "# Server\r\n[ts.example.org]:10022 {A}\r\n", Known},
        ReadCase{"RevokedWithCrLf", "[ts.example.org]:10022 {A}\r\n@revoked * {A}\r\n", Revoked},
        ReadCase{"CommentsBlankLinesAndTabs",
                 "# Server\n\n   \n\t# Kommentar\n\t[ts.example.org]:10022\t{A}", Known},
        ReadCase{"ByteOrderMark", "\xEF\xBB\xBF[ts.example.org]:10022 {A}\n", Known},
        ReadCase{"BrokenLineSkipped",
                 "[ts.example.org]:10022 ssh-ed25519 kaputt\n[ts.example.org]:10022 {A}\n", Known},
        ReadCase{"Empty", "", Unknown},
        ReadCase{"Missing", "", Unknown, "", "ts.example.org", 10022, FileKind::Missing},
        ReadCase{"AtTheSizeLimit", "[ts.example.org]:10022 {A}\n", Known, "", "ts.example.org",
                 10022, FileKind::Text, KnownHostsMaxSize},
        ReadCase{"PastTheSizeLimit", "[ts.example.org]:10022 {A}\n", std::nullopt,
                 "ist größer als 4194304 Bytes", "ts.example.org", 10022, FileKind::Text,
                 KnownHostsMaxSize + 1},
        ReadCase{"Fifo", "", std::nullopt, "ist keine gewöhnliche Datei", "ts.example.org", 10022,
                 FileKind::Fifo},
        ReadCase{"Folder", "", std::nullopt, "ist keine gewöhnliche Datei", "ts.example.org", 10022,
                 FileKind::Folder}),
    [](const auto& info) { return info.param.name; });

// The server is asked first for the key types its entries list, then for libssh's others.
struct PreferenceCase {
    std::string name;
    std::string text;
    // The comma at the end makes the last name match as a whole, not as the start of a longer one.
    std::string first;  // the list starts with these
};

class HostKeyPreference : public testing::TestWithParam<PreferenceCase> {};

TEST_P(HostKeyPreference, PutsTheListedTypesFirst) {
    // Built straight from the text, so these cases need no file.
    const KnownHosts known(Filled(GetParam().text), "ts.example.org", 10022);
    EXPECT_TRUE(HostKeyAlgorithms(known.KeyTypes()).starts_with(GetParam().first))
        << HostKeyAlgorithms(known.KeyTypes());
}

// In RsaAndEd25519 the RSA line comes first in the file, yet ssh-ed25519 leads: listed types keep
// the default order among themselves. In RevokedRsa the host's only key is revoked, so its type
// isn't moved forward and the list starts as it does without entries.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostKeyPreference,
    testing::Values(PreferenceCase{"NoEntries", "", "ssh-ed25519,ecdsa-sha2-nistp521,"},
                    PreferenceCase{"Rsa", "[ts.example.org]:10022 {RSA}\n",
                                   "rsa-sha2-512,rsa-sha2-256,ssh-ed25519,"},
                    PreferenceCase{"RsaAndEd25519",
                                   "[ts.example.org]:10022 {RSA}\n[ts.example.org]:10022 {A}\n",
                                   "ssh-ed25519,rsa-sha2-512,rsa-sha2-256,ecdsa-sha2-nistp521,"},
                    PreferenceCase{"RsaOfAnotherHost", "[other.example]:10022 {RSA}\n",
                                   "ssh-ed25519,"},
                    PreferenceCase{"RevokedRsa", "[ts.example.org]:10022 {RSA}\n@revoked * {RSA}\n",
                                   "ssh-ed25519,"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
