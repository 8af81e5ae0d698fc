// Reading the settings from an arbitrary file: every value is the default or well-formed text
// found in the file, no longer than the reader allows, and an integer is the default or a
// value that does not depend on it.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <string_view>

#include "fuzz/FuzzCheck.h"
#include "fuzz/Utf8Oracle.h"
#include "tool/IniFile.h"
#include "tool/IniText.h"

namespace {

std::string Directory;
std::string FilePath;

void RemoveFiles() {
    std::remove(FilePath.c_str());
    rmdir(Directory.c_str());
}

// A value ends at a NUL, so no value read from the file can equal this.
const std::string Absent("\0absent", 7);

constexpr std::string_view Keys[] = {"Host",       "Port",    "User",    "Pass",
                                     "TimeToLive", "Exclude", "Goodbye", "Nickname"};

size_t Utf16Units(std::string_view text) {
    size_t units = 0;
    uint32_t value;
    for (size_t i = 0; i < text.size();) {
        const size_t length = kestrin::fuzz::DecodeScalar(text, i, value);
        FUZZ_CHECK(length > 0);
        units += value > 0xFFFF ? 2 : 1;
        i += length;
    }
    return units;
}

std::string Upper(std::string_view name) {
    std::string upper(name);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return upper;
}

void CheckString(const kestrin::tool::TIniFile& ini, std::string_view key,
                 const std::string& fileText, bool alsoUpperCase) {
    const std::string value = ini.ReadString("Settings", key, Absent);
    if (alsoUpperCase) FUZZ_CHECK(ini.ReadString("SETTINGS", Upper(key), Absent) == value);
    if (value == Absent) return;
    FUZZ_CHECK(kestrin::fuzz::WellFormed(value));
    FUZZ_CHECK(Utf16Units(value) <= 2047);
    FUZZ_CHECK(value.find_first_of(std::string("\r\n\0", 3)) == std::string::npos);
    FUZZ_CHECK(fileText.find(value) != std::string::npos);
}

void CheckInteger(const kestrin::tool::TIniFile& ini, std::string_view key) {
    const int32_t first = ini.ReadInteger("Settings", key, 84600);
    const int32_t second = ini.ReadInteger("Settings", key, -7);
    if (first == 84600 && second == -7) return;  // not an integer: each read gave its default
    FUZZ_CHECK(first == second);
    FUZZ_CHECK(kestrin::tool::IniInteger(std::to_string(first), 0) == first);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/kestrin-ini-fuzz-XXXXXX";
    if (!mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        std::abort();
    }
    Directory = pattern;
    FilePath = Directory + "/dornick.ini";
    std::atexit(RemoveFiles);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::FILE* file = std::fopen(FilePath.c_str(), "wb");
    FUZZ_CHECK(file != nullptr);
    FUZZ_CHECK(std::fwrite(data, 1, size, file) == size);
    FUZZ_CHECK(std::fclose(file) == 0);

    // Values are taken from the file's text as the reader decodes it.
    const std::string fileText = kestrin::tool::IniTextToUtf8(kestrin::fuzz::AsText(data, size));
    const kestrin::tool::TIniFile ini(FilePath);
    // Every read parses the whole file again, so names in upper case are tried for one key only.
    const size_t upperCaseKey = size % std::size(Keys);
    for (size_t k = 0; k < std::size(Keys); ++k)
        CheckString(ini, Keys[k], fileText, k == upperCaseKey);
    CheckInteger(ini, "Port");
    CheckInteger(ini, "TimeToLive");
    return 0;
}
