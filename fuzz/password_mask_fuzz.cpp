// Masking the login password in the traffic log's copy of a command line.
//
// Input: a length-prefixed password, a length-prefixed text before the parameter, then the
// text after it. The whole input is also masked as one arbitrary command.
#include <string>
#include <string_view>

#include "fuzz/FuzzCheck.h"
#include "query/transport/TrafficLog.h"

namespace {

using kestrin::TrafficLog;

constexpr std::string_view Key = " client_login_password=";

// In any masked text, every password parameter holds "***" and nothing more.
void CheckEveryValueMasked(std::string_view command) {
    const std::string masked = TrafficLog::MaskPassword(command);
    for (size_t at = masked.find(Key); at != std::string::npos; at = masked.find(Key, at + 1)) {
        const std::string_view value = std::string_view(masked).substr(at + Key.size());
        FUZZ_CHECK(value.starts_with("***"));
        FUZZ_CHECK(value.size() == 3 || value[3] == ' ' || value[3] == '\t');
    }
    FUZZ_CHECK(TrafficLog::MaskPassword(masked) == masked);
}

// Whether the line is a login, whose words but the name are all masked.
bool IsLogin(std::string_view line) {
    const size_t start = line.find_first_not_of(" \t");
    if (start == std::string_view::npos) return false;
    const std::string_view word = line.substr(start, line.find_first_of(" \t", start) - start);
    if (word.size() != 5) return false;
    for (size_t i = 0; i < 5; ++i) {
        if ((word[i] | 0x20) != "login"[i]) return false;
    }
    return true;
}

// The password placed between two texts is gone from the masked line unless those texts, or
// the mask itself, spell it out; with no other password parameter around, and outside a login
// line (where more is masked), nothing else changes.
void CheckPasswordGone(std::string_view password, std::string_view before, std::string_view after) {
    if (password.empty() || password.find_first_of(" \t*") != std::string_view::npos) return;
    const std::string tail = after.empty() ? std::string() : " " + std::string(after);
    const std::string sent = std::string(before) + std::string(Key) + std::string(password) + tail;
    const std::string expected = std::string(before) + std::string(Key) + "***" + tail;
    const std::string masked = TrafficLog::MaskPassword(sent);
    if (expected.find(password) == std::string::npos)
        FUZZ_CHECK(masked.find(password) == std::string::npos);
    const std::string_view bare = Key.substr(1);
    if (before.find(bare) == std::string_view::npos && after.find(bare) == std::string_view::npos &&
        !IsLogin(sent))
        FUZZ_CHECK(masked == expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view whole = kestrin::fuzz::AsText(data, size);
    std::string_view input = whole;
    const std::string_view password = kestrin::fuzz::TakePrefixed(input);
    const std::string_view before = kestrin::fuzz::TakePrefixed(input);
    const std::string_view after = input;

    CheckEveryValueMasked(whole);
    CheckPasswordGone(password, before, after);
    return 0;
}
