// Entry of the end-to-end tests. Besides GoogleTest's own flags it takes, each overriding the
// environment variable named with it:
//   --dornick=PATH            DORNICK_E2E_EXE               executable under test
//   --launcher="CMD ARGS"     DORNICK_E2E_LAUNCHER          prefix such as "wine"
//   --console-encoding=NAME   DORNICK_E2E_CONSOLE_ENCODING  "utf-8" (default) or "cp1252"
//   --ssh=yes|no              DORNICK_E2E_SSH               whether it speaks SSH (default: yes
//                                                           when this build has SSH)
//   --web=yes|no              DORNICK_E2E_WEB               whether it speaks WebQuery (default:
//                                                           yes)
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>

#include "tool_e2e_child.h"
#include "tool_e2e_config.h"

#ifndef KESTRIN_SSH
#define KESTRIN_SSH 0
#endif

namespace kestrin::tool::e2e {

namespace {

Config& Stored() {
    static Config config;
    return config;
}

std::vector<std::string> SplitAtBlanks(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

std::string Environment(const char* name, std::string fallback) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : fallback;
}

}  // namespace

const Config& TheConfig() {
    return Stored();
}
void SetConfig(Config config) {
    Stored() = std::move(config);
}

std::filesystem::path InstallExecutable(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    const fs::path& source = TheConfig().executable;
    fs::create_directories(folder);
    for (const auto& entry : fs::directory_iterator(source.parent_path())) {
        if (entry.path().extension() == ".dll")
            fs::copy_file(entry.path(), folder / entry.path().filename());
    }
    const fs::path target = folder / source.filename();
    fs::copy_file(source, target);
    return target;
}

}  // namespace kestrin::tool::e2e

int main(int argc, char** argv) {
    using namespace kestrin::tool::e2e;
    ::testing::InitGoogleTest(&argc, argv);

    std::string executable = Environment("DORNICK_E2E_EXE", DORNICK_E2E_DEFAULT_EXE);
    std::string launcher = Environment("DORNICK_E2E_LAUNCHER", "");
    std::string encoding = Environment("DORNICK_E2E_CONSOLE_ENCODING", "utf-8");
    std::string ssh = Environment("DORNICK_E2E_SSH", KESTRIN_SSH ? "yes" : "no");
    std::string web = Environment("DORNICK_E2E_WEB", "yes");
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const auto take = [&](std::string_view prefix, std::string& into) {
            if (!arg.starts_with(prefix)) return false;
            into = std::string(arg.substr(prefix.size()));
            return true;
        };
        if (!take("--dornick=", executable) && !take("--launcher=", launcher) &&
            !take("--console-encoding=", encoding) && !take("--ssh=", ssh) &&
            !take("--web=", web)) {
            std::cerr << "unknown argument: " << arg << "\n";
            return 2;
        }
    }

    Config config;
    config.executable = executable;
    config.launcher = SplitAtBlanks(launcher);
    SetLauncher(config.launcher);
    // The SSH runs need the test server's SSH endpoint too.
    config.ssh = ssh == "yes" && KESTRIN_SSH;
    config.web = web == "yes";
    if (!ParseConsoleEncoding(encoding, config.encoding)) {
        std::cerr << "unknown console encoding: " << encoding << "\n";
        return 2;
    }
    SetConfig(std::move(config));
    return RUN_ALL_TESTS();
}
