#include "tool/SecretFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "temp_folder.h"
#include "tool/SettingsError.h"

namespace kestrin::tool {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// The first line, whatever ends it; a byte order mark is no part of a password.
TEST(SecretOfFile, TakesTheFirstLineWhateverEndsIt) {
    struct Case {
        std::string bytes;
        std::optional<std::string> secret;
    };
    const std::vector<Case> cases = {
        {"geheim", "geheim"},
        {"geheim\n", "geheim"},
        {"geheim\r\n", "geheim"},
        {"geheim\r", "geheim"},
        {"geheim\nzweite\n", "geheim"},
        {"geheim\rzweite", "geheim"},
        {"\xEF\xBB\xBFgeheim\r\n", "geheim"},
        // Trimmed as "Pass= geh eim " is: blanks inside stay, those at either end go.
        {" geh eim \t\n", "geh eim"},
        {"geheim \r\n", "geheim"},
        {" \t\ngeheim", std::nullopt},
        {"ge\0heim\n"s, "ge\0heim"s},
        {"", std::nullopt},
        {"\n", std::nullopt},
        {"\r\ngeheim", std::nullopt},
        {"\xEF\xBB\xBF", std::nullopt},
        {"\xEF\xBB\xBF\ngeheim", std::nullopt},
        // Only a whole mark is taken away.
        {"\xEF\xBBgeheim", "\xEF\xBBgeheim"},
    };
    for (const Case& c : cases) {
        const auto secret = SecretOfFile(c.bytes);
        EXPECT_EQ(secret ? std::optional<std::string>(*secret) : std::nullopt, c.secret)
            << "bytes: " << c.bytes;
    }
}

// Whatever is wrong, the message names the file and the key, never what the file holds.
TEST(ReadSecretFile, FaultsNameThePathNeverTheContent) {
    const testing_support::TempFolder folder("secret-file");
    const auto write = [&](const std::string& name, const std::string& bytes) {
        std::ofstream(folder / name, std::ios::binary) << bytes;
        return (folder / name).string();
    };
    const std::string bound(kMaxSecretFileBytes - 1, 'x');
    EXPECT_EQ(ReadSecretFile(write("bound", "GEHEIM\n" + bound.substr(6)), "PassFile"), "GEHEIM");
    fs::create_directory(folder / "ordner");
    struct Case {
        std::string path;
        std::string message;  // its start, after the path
    };
    const std::vector<Case> cases = {
        {(folder / "fehlt").string(), "“ aus PassFile fehlt."},
        {(folder / "ordner").string(), "“ aus PassFile ist nicht zu lesen: sie ist keine"},
        {write("gross", "GEHEIM" + bound), "“ aus PassFile ist nicht zu lesen: sie ist größer"},
        {write("leer", ""), "“ aus PassFile ist leer"},
        {write("leere-zeile", "\r\nGEHEIM"), "“ aus PassFile ist leer"},
    };
    for (const Case& c : cases) {
        try {
            ReadSecretFile(c.path, "PassFile");
            ADD_FAILURE() << c.path << ": no error";
        } catch (const TSettingsError& e) {
            EXPECT_TRUE(e.Message().starts_with("Die Datei „" + c.path + c.message)) << e.Message();
            EXPECT_EQ(e.Message().find("GEHEIM"), std::string::npos) << e.Message();
        }
    }
}

}  // namespace
}  // namespace kestrin::tool
