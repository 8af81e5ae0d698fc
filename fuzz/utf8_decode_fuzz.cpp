// Decoding arbitrary received bytes: the result is well-formed, leaves well-formed input and
// every ASCII byte alone, and agrees with the settings reader's own repair, which follows the
// same replacement rule (one U+FFFD per maximal ill-formed subpart).
#include <string>

#include <kestrin/KestrinTS3.h>
#include "fuzz/FuzzCheck.h"
#include "fuzz/Utf8Oracle.h"
#include "text/Utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes = kestrin::fuzz::AsText(data, size);
    const bool wellFormed = kestrin::fuzz::WellFormed(bytes);
    FUZZ_CHECK(kestrin::IsWellFormedUtf8(bytes) == wellFormed);

    const std::string text = kestrin::TKestrinTS3::DecodeUtf8(bytes);
    FUZZ_CHECK(kestrin::fuzz::WellFormed(text));
    if (wellFormed) FUZZ_CHECK(text == bytes);
    FUZZ_CHECK(kestrin::fuzz::AsciiOf(text) == kestrin::fuzz::AsciiOf(bytes));

    std::string repaired(bytes);
    FUZZ_CHECK(kestrin::RepairUtf8(repaired) == wellFormed);
    FUZZ_CHECK(repaired == text);
    return 0;
}
