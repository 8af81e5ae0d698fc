#include "tool/IniFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "temp_folder.h"
#include "text/Integer.h"
#include "tool/SettingsError.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#endif

namespace kestrin::tool {
namespace {

namespace fs = std::filesystem;

// A settings file of its own for each test, removed afterwards.
class IniFileTest : public ::testing::Test {
  protected:
    // Uses the same path at each call, so a second call in a test edits the file that an existing
    // reader looks at. Binary mode keeps line ends and NULs as given, and the temporary stream is
    // closed before the path is returned, so a read that follows sees the whole text.
    std::string Write(const std::string& contents) {
        const fs::path path = FDir / "dornick.ini";
        std::ofstream(path, std::ios::binary | std::ios::trunc) << contents;
        return path.string();
    }

    // Only the file is absent, its folder exists. No test may create a file of this name.
    std::string Missing() const { return (FDir / "absent.ini").string(); }

    testing_support::TempFolder FDir{
        "ini-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name())};
};

// One file and the value that a single key of its [Settings] section must give.
struct StringCase {
    // Becomes part of the test's name, so it must be unique and hold only characters that
    // GoogleTest accepts there.
    const char* name;
    // A std::string, because a const char* would end the contents at the NUL that one case
    // contains.
    std::string file;
    const char* key;
    std::string expected;
};

// WithParamInterface adds just the parameter. TestWithParam would bring in ::testing::Test a
// second time, beside the one that IniFileTest already derives from.
class IniReadString : public IniFileTest, public ::testing::WithParamInterface<StringCase> {};

TEST_P(IniReadString, FollowsPrivateProfileConventions) {
    const StringCase& c = GetParam();
    const TIniFile ini(Write(c.file));
    // No case has "<default>" as a value in its file, so this result shows that the key was not
    // found, while "" shows a key found with an empty value.
    EXPECT_EQ(ini.ReadString("Settings", c.key, "<default>"), c.expected);
}

using namespace std::string_literals;

// The cases fix the order of the steps: blanks around the value go first, then one pair of equal
// quotes, so the blanks inside the quotes of " Bis bald " stay and "a"b" gives a"b. Only the first
// section of a name is searched: with Host=a in the first [Settings] and Port=1 in the second,
// Port gives the default. The last argument names each test after its case.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniReadString,
    ::testing::Values(
        StringCase{"Plain", "[Settings]\nHost=example.org\n", "Host", "example.org"},
        StringCase{"NamesIgnoreCase", "[sETTINGS]\r\nhOST=a\r\n", "Host", "a"},
        StringCase{"BlanksAndTabsTrimmed", "  [Settings]  \n\t Host \t=\t a b \t\n", "Host", "a b"},
        StringCase{"BlanksInsideBracketsTrimmed", "[ Settings ]\nHost=a\n", "Host", "a"},
        StringCase{"TextAfterSectionIgnored", "[Settings] ; main\nHost=a\n", "Host", "a"},
        StringCase{"EmptyValueIsNotDefault", "[Settings]\nPass=\n", "Pass", ""},
        StringCase{"BlankValueIsEmpty", "[Settings]\nPass=   \n", "Pass", ""},
        StringCase{"DoubleQuotesRemoved", "[Settings]\nGoodbye=\" Bis bald \"\n", "Goodbye",
                   " Bis bald "},
        StringCase{"SingleQuotesRemoved", "[Settings]\nGoodbye='x'\n", "Goodbye", "x"},
        StringCase{"EmptyQuotes", "[Settings]\nGoodbye=\"\"\n", "Goodbye", ""},
        StringCase{"UnmatchedQuotesKept", "[Settings]\nGoodbye=\"x'\n", "Goodbye", "\"x'"},
        StringCase{"LoneQuoteKept", "[Settings]\nGoodbye=\"\n", "Goodbye", "\""},
        StringCase{"OnlyOuterPairRemoved", "[Settings]\nGoodbye=\"a\"b\"\n", "Goodbye", "a\"b"},
        StringCase{"EqualsInValueKept", "[Settings]\nPass=a=b\n", "Pass", "a=b"},
        StringCase{"CommentSkipped", "[Settings]\n;Host=old\n  ; Host=older\nHost=new\n", "Host",
                   "new"},
        StringCase{"OnlyCommentGivesDefault", "[Settings]\n;Host=old\n", "Host", "<default>"},
        StringCase{"SemicolonInValueKept", "[Settings]\nExclude=1;5\n", "Exclude", "1;5"},
        StringCase{"LineWithoutEqualsIgnored", "[Settings]\nHost\nHost=a\n", "Host", "a"},
        StringCase{"FirstKeyWins", "[Settings]\nHost=first\nHost=second\n", "Host", "first"},
        StringCase{"OtherSectionIgnored", "[Other]\nHost=a\n[Settings]\nPort=1\n", "Host",
                   "<default>"},
        StringCase{"KeyBeforeAnySectionIgnored", "Host=a\n[Settings]\n", "Host", "<default>"},
        StringCase{"SectionEndsAtNextSection", "[Settings]\n[Other]\nHost=a\n", "Host",
                   "<default>"},
        StringCase{"RepeatedSectionSkipped", "[Settings]\nHost=a\n[Settings]\nHost=b\nPort=1\n",
                   "Port", "<default>"},
        StringCase{"RepeatedSectionDoesNotOverride", "[Settings]\nHost=a\n[SETTINGS]\nHost=b\n",
                   "Host", "a"},
        StringCase{"MissingSection", "[Other]\nHost=a\n", "Host", "<default>"},
        StringCase{"EmptyFile", "", "Host", "<default>"},
        StringCase{"LoneCarriageReturns", "[Settings]\rHost=a\rPort=1", "Host", "a"},
        StringCase{"NoFinalLineEnd", "[Settings]\nHost=a", "Host", "a"},
        StringCase{"ByteOrderMarkSkipped", "\xEF\xBB\xBF[Settings]\nHost=a\n", "Host", "a"},
        StringCase{"Utf8Value", "[Settings]\nGoodbye=Tschüss – 👋\n", "Goodbye", "Tschüss – 👋"},
        StringCase{"InvalidBytesReplaced",
                   "[Settings]\nGoodbye=Gr\xFC\xDF"
                   "e\n",
                   "Goodbye", "Gr\uFFFD\uFFFDe"},
        StringCase{"ValueEndsAtNul", "[Settings]\nGoodbye=ab\0cd\n"s, "Goodbye", "ab"}),
    [](const auto& info) { return std::string(info.param.name); });

// Neither building the reader nor reading through it may throw when nothing exists at the path.
TEST_F(IniFileTest, MissingFileGivesDefaults) {
    const TIniFile ini(Missing());
    EXPECT_EQ(ini.ReadString("Settings", "Host", "localhost"), "localhost");
    EXPECT_EQ(ini.ReadInteger("Settings", "Port", 10011), 10011);
}

// Edits of the same size, right after a read and once the file has settled (when the reader
// may keep its text): each read sees the file as it is.
TEST_F(IniFileTest, ReadsTheFileAsItIsAtEachRead) {
    // One reader serves the whole test. A new one for each read would hide text kept from an
    // earlier read.
    const TIniFile ini(Write("[Settings]\nGoodbye=one\n"));
    EXPECT_EQ(ini.ReadString("Settings", "Goodbye", ""), "one");
    Write("[Settings]\nGoodbye=two\n");
    EXPECT_EQ(ini.ReadString("Settings", "Goodbye", ""), "two");
    // Two reads follow the pause without an edit between them, so that the second can be answered
    // from text that the first one kept.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(ini.ReadString("Settings", "Goodbye", ""), "two");
    EXPECT_EQ(ini.ReadString("Settings", "Goodbye", ""), "two");
    // An absent key gives each read its own default, however often it is read.
    EXPECT_EQ(ini.ReadString("Settings", "Nickname", "a"), "a");
    EXPECT_EQ(ini.ReadString("Settings", "Nickname", "b"), "b");
    // Comes after the repeated reads, when text may have been kept. A result of "two" would mean
    // that it outlived the edit.
    Write("[Settings]\nGoodbye=six\n");
    EXPECT_EQ(ini.ReadString("Settings", "Goodbye", ""), "six");
}

// The cut counts UTF-16 code units: "ä" is one unit in two bytes, "😀" two units in four.
TEST_F(IniFileTest, LongValuesAreCutTo2047Utf16Units) {
    struct LengthCase {
        std::string value;
        std::string expected;
    };
    const std::string ascii2046(2046, 'a');
    // 2047 units but 4094 bytes, so a cut that counted bytes would lose half of the text.
    const std::string umlauts2047 = [] {
        std::string s;
        for (int i = 0; i < 2047; ++i) s += "ä";
        return s;
    }();
    // The emoji cases lie on both sides of the limit: 2045 units and a pair make 2047 and stay
    // whole, 2046 and a pair would make 2048, so the result has 2046 units.
    const LengthCase cases[] = {
        {std::string(2047, 'a'), std::string(2047, 'a')},
        {std::string(5000, 'a'), std::string(2047, 'a')},
        {umlauts2047 + "ä", umlauts2047},
        {ascii2046.substr(1) + "😀", ascii2046.substr(1) + "😀"},
        {ascii2046 + "😀", ascii2046},  // half a pair would not fit: the whole character goes
    };
    for (const LengthCase& c : cases) {
        const TIniFile ini(Write("[Settings]\nGoodbye=" + c.value + "\n"));
        // The message gives the size, since the values are thousands of bytes long.
        EXPECT_EQ(ini.ReadString("Settings", "Goodbye", ""), c.expected)
            << "value of " << c.value.size() << " bytes";
    }
}

TEST_F(IniFileTest, ReadIntegerTakesTheTrimmedOrQuotedValue) {
    struct IntegerCase {
        const char* line;
        int32_t expected;
    };
    const IntegerCase cases[] = {
        {"Port=10011", 10011},
        {"Port = 0x271B ", 10011},
        {"Port=\" 10011\"", 10011},
        {"Port=\"10011 \"", 7},
        {"Port=", 7},
        {"Other=1", 7},
        {"Port=$FFFFFFFF", 7},
        {"Port=-$FFFF5ECD", 7},
    };
    for (const IntegerCase& c : cases) {
        const TIniFile ini(Write(std::string("[Settings]\n") + c.line + "\n"));
        EXPECT_EQ(ini.ReadInteger("Settings", "Port", 7), c.expected) << c.line;
    }
}

// The exclusion list is read whole: a cut after 2047 units would drop the ids at its end.
TEST_F(IniFileTest, ReadWholeStringKeepsLongValuesAndNuls) {
    std::string ids;
    // 340 ids of six digits and 339 commas make 2379 characters, well over the limit of 2047.
    for (int id = 100001; id <= 100340; ++id) ids += (ids.empty() ? "" : ",") + std::to_string(id);
    ASSERT_GT(ids.size(), 2047u);
    // The s suffix keeps the last literal whole. Without it the text would end at the NUL, and the
    // line for Goodbye would be cut short.
    const TIniFile ini(Write("[Settings]\nExclude=" + ids + "\nGoodbye=a\0b\n"s));
    EXPECT_EQ(ini.ReadWholeString("Settings", "Exclude", ""), ids);
    // ReadString would give "a" here, as it ends a value at the first NUL.
    EXPECT_EQ(ini.ReadWholeString("Settings", "Goodbye", ""), "a\0b"s);
    EXPECT_EQ(ini.ReadWholeString("Settings", "Nickname", "<default>"), "<default>");
}

// A key that also stands where no read takes it from would make the value a guess.
TEST_F(IniFileTest, ReadWholeStringRefusesKeysNoReadWouldTake) {
    struct PlaceCase {
        const char* file;
        const char* expected;  // the value, or the start of the error message
    };
    const PlaceCase cases[] = {
        {"[Settings]\nExclude=1,7\n", "1,7"},
        {"[Other]\nExclude=9\n[Settings]\nExclude=1\n[More]\nExclude=8\n", "1"},
        {"[Settings]\n;Exclude=9\nExclude=1\n", "1"},
        {"[Settings]\nExclude\nExclude=1\n", "1"},
        {"[Settings]\nExclude=1\nHost=a\nexclude = \n",
         "Zeile 4 der Einstellungsdatei: Exclude steht in [Settings] ein zweites Mal (zuerst in "
         "Zeile 2)"},
        {"[Settings]\nExclude=\n[Other]\n[SETTINGS]\nExclude=1\n",
         "Zeile 5 der Einstellungsdatei: Exclude steht in einem weiteren Abschnitt [Settings]"},
        {"[Settings]\nHost=a\n[Settings]\nExclude=1\n",
         "Zeile 4 der Einstellungsdatei: Exclude steht in einem weiteren Abschnitt [Settings]"},
        {"\xEF\xBB\xBF Exclude=1\n[Settings]\nHost=a\n",
         "Zeile 1 der Einstellungsdatei: Exclude steht vor dem ersten Abschnitt"},
        {"; Einstellungen\r\nExclude=1\r\n[Settings]\r\nExclude=1\r\n",
         "Zeile 2 der Einstellungsdatei: Exclude steht vor dem ersten Abschnitt"},
    };
    for (const PlaceCase& c : cases) {
        const TIniFile ini(Write(c.file));
        try {
            // Covers both kinds of case: where an error is due, a returned value differs from the
            // expected message and fails.
            EXPECT_EQ(ini.ReadWholeString("Settings", "Exclude", "<default>"), c.expected)
                << c.file;
        } catch (const TSettingsError& e) {
            // An error where a value was expected fails too, since the message would have to begin
            // with that value, such as "1,7".
            EXPECT_TRUE(e.Message().starts_with(c.expected)) << e.Message();
        }
    }
}

// Only the keys that a read of the section could take are checked, in any letter case; other
// sections are someone else's.
TEST_F(IniFileTest, CheckKeysRefusesKeysNobodyReads) {
    struct KeyCase {
        const char* file;
        const char* error;  // the start of the message; nullptr: none
    };
    // Keys before the first section and in a repeated [Settings] are checked although ReadString
    // takes neither, as they look like settings that have an effect. A line "=1" has an empty key
    // and is reported as such.
    const KeyCase cases[] = {
        {"[Settings]\nhost=a\nEXCLUDE=1\n;Exlude=2\nno equals sign\n", nullptr},
        {"[Other]\nExlude=1\n[Settings]\nHost=a\n", nullptr},
        {"[Settings]\nHost=a\nExlude=1\n", "Zeile 3 der Einstellungsdatei: „Exlude“"},
        {"Exlude=1\n[Settings]\nHost=a\n", "Zeile 1 der Einstellungsdatei: „Exlude“"},
        {"[Settings]\nHost=a\n[Settings]\n=1\n", "Zeile 4 der Einstellungsdatei: „“"},
        {"[Other]\nExlude=1\n", nullptr},  // no section: the defaults, nothing to check
    };
    for (const KeyCase& c : cases) {
        const TIniFile ini(Write(c.file));
        try {
            ini.CheckKeys("Settings", {"Host", "Exclude"});
            // Reached only without an error, so a case that names one fails here.
            EXPECT_EQ(c.error, nullptr) << c.file;
        } catch (const TSettingsError& e) {
            // Has to be an ASSERT: it leaves the test before starts_with is given a null pointer.
            ASSERT_NE(c.error, nullptr) << c.file << ": " << e.Message();
            EXPECT_TRUE(e.Message().starts_with(c.error)) << e.Message();
            EXPECT_NE(e.Message().find("bekannt sind Host, Exclude."), std::string::npos);
        }
    }
}

// The report of every such line, for a check of the whole file: in file order, the first the
// one CheckKeys raises, and only the lines a read of the section could take.
TEST_F(IniFileTest, UnknownKeysListsEveryLineCheckKeysWouldName) {
    const TIniFile ini(
        Write("Exlude=1\n[Settings]\nHost=a\nTimeToLife=5\n[Other]\nFoo=1\n"
              "[Settings]\nHots=b\n"));
    const std::vector<std::string> unknown = ini.UnknownKeys("Settings", {"Host", "Exclude"});
    ASSERT_EQ(unknown.size(), 3u);
    EXPECT_TRUE(unknown[0].starts_with("Zeile 1 der Einstellungsdatei: „Exlude“")) << unknown[0];
    EXPECT_TRUE(unknown[1].starts_with("Zeile 4 der Einstellungsdatei: „TimeToLife“"));
    EXPECT_TRUE(unknown[2].starts_with("Zeile 8 der Einstellungsdatei: „Hots“")) << unknown[2];
    try {
        ini.CheckKeys("Settings", {"Host", "Exclude"});
        ADD_FAILURE() << "no error";
    } catch (const TSettingsError& e) {
        EXPECT_EQ(e.Message(), unknown[0]);
    }
    EXPECT_TRUE(
        ini.UnknownKeys("Settings", {"Host", "Exclude", "TimeToLife", "Hots", "Exlude"}).empty());
    EXPECT_TRUE(TIniFile(Missing()).UnknownKeys("Settings", {"Host"}).empty());
}

// A checked read answers from what it learnt of one version of the file; an edit during the
// run is a new version, checked anew before its value is taken.
TEST_F(IniFileTest, CheckedReadChecksEveryVersionOfTheFile) {
    struct EditCase {
        const char* edited;
        const char* error;  // the start of the message; nullptr: the value is read
    };
    const EditCase cases[] = {
        {"[Settings]\nGoodbye=Tschüss\n", nullptr},
        {"[Settings]\nGoodbye=Hallo\nExlude=1\n", "Zeile 3 der Einstellungsdatei: „Exlude“"},
        {"[Settings]\nGoodbye=Hallo\nGoodbye=Tschüss\n", "Zeile 3 der Einstellungsdatei"},
        {"Goodbye=Tschüss\n[Settings]\nGoodbye=Hallo\n", "Zeile 1 der Einstellungsdatei"},
    };
    const std::vector<std::string_view> known = {"Goodbye", "Exclude"};
    for (const EditCase& c : cases) {
        const std::string path = Write("[Settings]\nGoodbye=Hallo\n");
        const TIniFile ini(path);
        ASSERT_EQ(ini.ReadCheckedString("Settings", "Goodbye", known, ""), "Hallo");
        ASSERT_EQ(ini.ReadCheckedString("Settings", "Goodbye", known, ""), "Hallo");
        Write(c.edited);
        try {
            EXPECT_EQ(ini.ReadCheckedString("Settings", "Goodbye", known, ""), "Tschüss")
                << c.edited;
            EXPECT_EQ(c.error, nullptr) << c.edited;
        } catch (const TSettingsError& e) {
            ASSERT_NE(c.error, nullptr) << c.edited << ": " << e.Message();
            EXPECT_TRUE(e.Message().starts_with(c.error)) << e.Message();
        }
    }
}

// A value that is present and not an integer must not turn into the default silently.
TEST_F(IniFileTest, ReadStrictIntegerRefusesWhatIsNoInteger) {
    struct StrictCase {
        std::string line;
        std::optional<int32_t> expected;  // nothing: a TSettingsError naming key and value
        // Text that the error must contain. The cases that expect a value leave it out.
        std::string shown{};
    };
    // 0x93A80 is 604800, and quotes and outer blanks are removed before the conversion. An empty
    // value, quoted or not, counts as not set and gives 7. 3000000000 is above 2147483647 and
    // $100000000 needs 33 bits, so both are errors here, where ReadInteger would give its default.
    const StrictCase cases[] = {
        {"TimeToLive=604800", 604800},
        {"TimeToLive= \"0x93A80\" ", 604800},
        {"TimeToLive=", 7},
        {"TimeToLive=\"\"", 7},
        {"Other=1", 7},
        {"TimeToLive=7d", std::nullopt, "„7d“"},
        {"TimeToLive=604800 ; eine Woche", std::nullopt, "„604800 ; eine Woche“"},
        {"TimeToLive=86400.0", std::nullopt, "„86400.0“"},
        {"TimeToLive=3000000000", std::nullopt, "„3000000000“"},
        {"TimeToLive=1001２", std::nullopt, "„1001２“"},
        {"TimeToLive=$100000000", std::nullopt, "„$100000000“"},
        // Which of two values counts would be a guess.
        {"TimeToLive=84600\nTimeToLive=604800", std::nullopt, "ein zweites Mal"},
    };
    for (const StrictCase& c : cases) {
        const TIniFile ini(Write("[Settings]\n" + c.line + "\n"));
        try {
            const int32_t value = ini.ReadStrictInteger("Settings", "TimeToLive", 7);
            // Compared as optionals, so that a line which should be refused but returns a number,
            // even the default 7, differs from the expected nothing.
            EXPECT_EQ(std::optional<int32_t>(value), c.expected) << c.line;
        } catch (const TSettingsError& e) {
            // The optional is false only when it holds nothing, so an error for a line with an
            // expected value fails here.
            EXPECT_FALSE(c.expected) << c.line << ": " << e.Message();
            EXPECT_NE(e.Message().find("TimeToLive"), std::string::npos) << e.Message();
            EXPECT_NE(e.Message().find(c.shown), std::string::npos) << e.Message();
        }
    }
}

// Once the section has been read, a file that goes missing, turns unreadable or loses the
// section is an error, not a reason to fall back to the defaults; one that comes back within
// the moment an editor takes to save is read as usual.
TEST_F(IniFileTest, FileThatVanishesAfterTheFirstReadIsAnError) {
    const std::string contents = "[Settings]\nPass=geheim\n";
    // A way to lose the file, given its path, and a part of the message that must result.
    struct Change {
        const char* name;
        std::function<void(const fs::path&)> apply;
        const char* message;
    };
    const Change changes[] = {
        {"removed", [](const fs::path& p) { fs::remove(p); }, "verschwunden"},
        {"a folder now",
         [](const fs::path& p) {
             // A folder cannot be created while a file of that name stands there.
             fs::remove(p);
             fs::create_directory(p);
         },
         "nicht mehr gelesen"},
        {"emptied", [](const fs::path& p) { std::ofstream(p, std::ios::trunc); },
         "fehlt während des Laufs der Abschnitt [Settings]"},
    };
    for (const Change& change : changes) {
        const std::string path = Write(contents);
        // A new reader for each change, because having seen the section is remembered by the
        // reader.
        const TIniFile ini(path);
        // This read makes the section count as seen. Without it, a removed or emptied file would
        // just give the default.
        ASSERT_EQ(ini.ReadString("Settings", "Pass", ""), "geheim");
        change.apply(path);
        try {
            ini.ReadString("Settings", "Pass", "");
            ADD_FAILURE() << change.name << ": no error";
        } catch (const TSettingsError& e) {
            EXPECT_NE(e.Message().find(change.message), std::string::npos)
                << change.name << ": " << e.Message();
        }
        // Clears the path for the next round: Write could not open a file where the second change
        // left a folder. If nothing is there, the call does nothing.
        fs::remove_all(path);
    }
}

TEST_F(IniFileTest, FileSavedByRenamingIsWaitedFor) {
    const std::string path = Write("[Settings]\nExclude=1\n");
    const TIniFile ini(path);
    // Needed first: a reader that had never seen the section would take the missing file for the
    // defaults.
    ASSERT_EQ(ini.ReadWholeString("Settings", "Exclude", ""), "1");
    fs::rename(path, path + ".bak");
    // The lambda uses the fixture through a reference, so the thread must be joined before the
    // test ends.
    std::thread editor([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        Write("[Settings]\nExclude=1,7\n");
    });
    // Starts while the file is away. "1,7" shows that the read waited and took the new text, not
    // the old value. It has to be an EXPECT, since an ASSERT would return before the join, and
    // destroying a thread that is not joined ends the program.
    EXPECT_EQ(ini.ReadWholeString("Settings", "Exclude", ""), "1,7");
    editor.join();
}

#ifndef _WIN32
// File times past the year 2262 leave the signed 64-bit nanosecond range: the stamp must
// stay well-defined (UBSan watches the arithmetic) and the file must read as any other.
TEST_F(IniFileTest, FileStampedInTheFarFutureReadsAsAnyOther) {
    const std::string path = Write("[Settings]\nGoodbye=one\n");
    // Access and modification time, both at the start of 2300: 10413792000 seconds are about
    // 1.04e19 nanoseconds, while a signed 64-bit number ends near 9.22e18.
    const timespec year2300[2] = {{10413792000, 0}, {10413792000, 0}};
    if (::utimensat(AT_FDCWD, path.c_str(), year2300, 0) != 0)
        GTEST_SKIP() << "the file system keeps no such time";
    const TIniFile ini(path);
    EXPECT_EQ(ini.ReadString("Settings", "Goodbye", ""), "one");
    // The new text has the old length, and the write sets the current time, so the stamp is set
    // again below. Size and modification time are then the same as before, and the read must still
    // give the new text.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << "[Settings]\nGoodbye=two\n";
    ::utimensat(AT_FDCWD, path.c_str(), year2300, 0);
    EXPECT_EQ(ini.ReadString("Settings", "Goodbye", ""), "two");
}
#endif

// A file that is there but cannot be read is no missing file: its settings are not known, so
// the first read fails rather than give the defaults. It is never waited on: a FIFO without a
// writer would hold the read for good.
TEST_F(IniFileTest, FileThatIsThereButCannotBeReadIsAnErrorFromTheFirstRead) {
    const fs::path folder = FDir / "folder.ini";
    fs::create_directory(folder);
    std::vector<std::string> paths = {folder.string()};
#ifndef _WIN32
    const fs::path fifo = FDir / "fifo.ini";
    // The owner may read and write it, so a refusal comes from the kind of file, not from its
    // permissions.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    paths.push_back(fifo.string());
#endif
    for (const std::string& path : paths) {
        const TIniFile ini(path);
        try {
            ini.ReadString("Settings", "Host", "localhost");
            ADD_FAILURE() << path << ": the defaults";
        } catch (const TSettingsError& e) {
            EXPECT_NE(e.Message().find("keine gewöhnliche Datei"), std::string::npos)
                << e.Message();
        }
        // The check made without reading a key must refuse the same paths.
        EXPECT_THROW(ini.CheckReadable(), TSettingsError) << path;
    }
    // Without a section name, a missing file passes the check, as its defaults are then what is
    // wanted.
    EXPECT_NO_THROW(TIniFile(Missing()).CheckReadable());
}

// A file named on purpose must be a settings file: missing, or without the section, its
// defaults would be a guess. Once checked, the section counts as read.
TEST_F(IniFileTest, RequiredSectionMustBeThere) {
    EXPECT_THROW(TIniFile(Missing()).CheckReadable("Settings"), TSettingsError);
    EXPECT_THROW(TIniFile(Write("[Other]\nHost=x\n")).CheckReadable("Settings"), TSettingsError);
    EXPECT_THROW(TIniFile(Write("")).CheckReadable("Settings"), TSettingsError);
    // In lower case, as the check must match section names like the reads do.
    const std::string path = Write("[settings]\nHost=x\n");
    const TIniFile ini(path);
    ASSERT_NO_THROW(ini.CheckReadable("Settings"));
    // Opened and closed at once, which leaves the file empty. No value has been read so far, so
    // the error below can rest only on the check before it.
    std::ofstream(path, std::ios::trunc);
    EXPECT_THROW(ini.ReadString("Settings", "Host", "localhost"), TSettingsError);
}

// Before the section was ever seen, a missing file or section still means the defaults.
TEST_F(IniFileTest, SectionNeverSeenKeepsTheDefaults) {
    const TIniFile missing(Missing());
    // Strict reading refuses a value that is present and wrong. An absent one gives the default,
    // as with ReadInteger.
    EXPECT_EQ(missing.ReadStrictInteger("Settings", "Port", 10011), 10011);
    const TIniFile other(Write("[Other]\nPort=1\n"));
    EXPECT_EQ(other.ReadStrictInteger("Settings", "Port", 10011), 10011);
    EXPECT_EQ(other.ReadWholeString("Settings", "Exclude", ""), "");
}

// The text goes to IniInteger as it stands, with no trimming or removal of quotes before it.
struct IntegerCase {
    const char* text;
    int32_t expected;
};

class IniIntegerConversion : public ::testing::TestWithParam<IntegerCase> {};

// None of the accepted texts below has this value, so getting it means that the text was refused.
constexpr int32_t kDefault = 84600;
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

TEST_P(IniIntegerConversion, AcceptsExactlyTheDocumentedForms) {
    // The marks around the text make leading and trailing blanks visible in a failure.
    EXPECT_EQ(IniInteger(GetParam().text, kDefault), GetParam().expected)
        << "text «" << GetParam().text << "»";
}

// Both ends of the 32-bit range are accepted and the next number beyond each is refused, not
// clamped. Leading zeros do not count towards the length, and 99999999999999999999 is too large
// even for 64 bits, so the conversion must not overflow on its way.
INSTANTIATE_TEST_SUITE_P(
    Decimal, IniIntegerConversion,
    ::testing::Values(IntegerCase{"0", 0}, IntegerCase{"3600", 3600}, IntegerCase{"-5", -5},
                      IntegerCase{"+12", 12}, IntegerCase{" 10011", 10011},
                      IntegerCase{"   -7", -7}, IntegerCase{"000000000000012", 12},
                      IntegerCase{"2147483647", kMax}, IntegerCase{"2147483648", kDefault},
                      IntegerCase{"-2147483648", kMin}, IntegerCase{"-2147483649", kDefault},
                      IntegerCase{"99999999999999999999", kDefault}));

INSTANTIATE_TEST_SUITE_P(
    Hexadecimal, IniIntegerConversion,
    ::testing::Values(IntegerCase{"0x271B", 10011}, IntegerCase{"0X271b", 10011},
                      IntegerCase{"$271B", 10011}, IntegerCase{"x271B", 10011},
                      IntegerCase{"X271b", 10011}, IntegerCase{"0x0", 0},
                      IntegerCase{"$7FFFFFFF", kMax}, IntegerCase{"-$80000000", kMin},
                      IntegerCase{"-0x10", -16}, IntegerCase{"  +0X1f", 31},
                      IntegerCase{"$000000001", 1}, IntegerCase{"$00000000007FFFFFFF", kMax},
                      IntegerCase{"$100000000", kDefault}));

// Hexadecimal digits are a magnitude with the sign applied, never a 32-bit pattern: a pattern
// negated back would make "-$FFFFFFFF" a limit of 1 s, and "-$FFFF5ECD" port 41267.
INSTANTIATE_TEST_SUITE_P(
    NoPattern, IniIntegerConversion,
    ::testing::Values(IntegerCase{"$FFFFFFFF", kDefault}, IntegerCase{"-$FFFFFFFF", kDefault},
                      IntegerCase{"-0xFFFFFFFF", kDefault}, IntegerCase{"-$FFFF5ECD", kDefault},
                      IntegerCase{"$80000000", kDefault}, IntegerCase{"-$80000001", kDefault},
                      IntegerCase{"$0000000000FFFFFFFF", kDefault},
                      IntegerCase{"-$FFFFFFFFFFFFFFFF", kDefault},
                      IntegerCase{"-$10000000000000001", kDefault}));

// Every bound the settings have, and the 32-bit ones, at and just past the bound, in every form:
// the same value whether written in decimal, with "$" or with "0x", bare or with "+" or "-".
TEST(IniIntegerBounds, EveryFormGivesTheSignedValueOrNothing) {
    const uint64_t magnitudes[] = {0,          1,          65535,      65536,       86400,
                                   86401,      41267,      10011,      0x7FFFFFFF,  0x80000000,
                                   0x80000001, 0xFFFF5ECD, 0xFFFFFFFF, 0x100000000, 0x10000FFFF};
    struct Form {
        const char* prefix;
        bool hexadecimal;
    };
    const Form forms[] = {{"", false}, {"$", true}, {"0x", true}, {"0X", true}, {"x", true}};
    for (const uint64_t magnitude : magnitudes) {
        for (const Form& form : forms) {
            std::ostringstream digits;
            if (form.hexadecimal) digits << std::uppercase << std::hex;
            digits << magnitude;
            for (const char* sign : {"", "+", "-"}) {
                const std::string text = sign + std::string(form.prefix) + digits.str();
                const int64_t value = std::string_view(sign) == "-"
                                          ? -static_cast<int64_t>(magnitude)
                                          : static_cast<int64_t>(magnitude);
                const bool fits = value >= kMin && value <= kMax;
                EXPECT_EQ(ParseIniInteger(text),
                          fits ? std::optional<int32_t>(value) : std::nullopt)
                    << "text «" << text << "»";
            }
        }
    }
}

// Bounds narrower than a digit: no digit past the bound slips through, however many follow,
// and none can make the value wrap into the range ($FFFFFFFFFFFFFFFF, as a 64-bit pattern, is
// -1).
TEST(IntegerRange, NarrowBoundsHoldForEveryDigitAndLength) {
    struct RangeCase {
        const char* text;
        int64_t min;
        int64_t max;
        std::optional<int64_t> value;
    };
    const RangeCase cases[] = {
        {"3", 0, 3, 3},
        {"4", 0, 3, std::nullopt},
        {"$F", 0, 3, std::nullopt},
        {"-1", 0, 3, std::nullopt},
        {"-2", -2, 0, -2},
        {"-3", -2, 0, std::nullopt},
        {"5", -2, 0, std::nullopt},
        {"-1", -10, -1, -1},
        {"1", -10, -1, std::nullopt},
        {"$FFFFFFFFFFFFFFFF", -10, -1, std::nullopt},
        {"+$FFFFFFFFFFFFFFFE", -10, -1, std::nullopt},
        {"99999999999999999999999999", 0, 3, std::nullopt},
    };
    for (const RangeCase& c : cases) {
        EXPECT_EQ(ParseInteger(c.text, IntegerForms::DecimalOrHexadecimal, c.min, c.max), c.value)
            << "text «" << c.text << "» in [" << c.min << ", " << c.max << "]";
    }
}

// The whole text must be used up, so a number followed by anything, even a blank, is refused. A
// sign stands once, before the prefix and directly at the number, at least one digit must follow,
// and only blanks may lead, no tab. Digits are ASCII: the full-width five is none.
INSTANTIATE_TEST_SUITE_P(
    Rejected, IniIntegerConversion,
    ::testing::Values(
        IntegerCase{"", kDefault}, IntegerCase{"12h", kDefault}, IntegerCase{"1.5", kDefault},
        IntegerCase{"1e4", kDefault}, IntegerCase{"12 ", kDefault}, IntegerCase{"+", kDefault},
        IntegerCase{"-", kDefault}, IntegerCase{"$", kDefault}, IntegerCase{"0x", kDefault},
        IntegerCase{"x", kDefault}, IntegerCase{"- 5", kDefault}, IntegerCase{"++5", kDefault},
        IntegerCase{"$-5", kDefault}, IntegerCase{"0x 5", kDefault}, IntegerCase{"$G", kDefault},
        IntegerCase{"\t5", kDefault}, IntegerCase{"５", kDefault}, IntegerCase{"0b101", kDefault}));

}  // namespace
}  // namespace kestrin::tool
