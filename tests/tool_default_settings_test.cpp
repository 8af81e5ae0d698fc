// Which settings file a run without --config reads: the installed copy's, or the one beside a
// program that was not installed.
#include "tool/DefaultSettings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrin::tool {
namespace {

TEST(DefaultSettingsPath, InstalledCopyReadsTheInstallsSettingsAnyOtherTheFileBesideIt) {
    const std::string etc = "/etc/dornick/dornick.ini";
    struct Case {
        std::string folder, bindir, expected;
    };
    const std::vector<Case> cases = {
        {"/usr/bin/", "/usr/bin", etc},
        {"/usr/bin/", "/usr/bin/", etc},
        // A build tree, a copy elsewhere, and folders that only begin or end like the bindir.
        {"/home/admin/kestrin/build/release/tool/", "/usr/bin",
         "/home/admin/kestrin/build/release/tool/dornick.ini"},
        {"/usr/local/bin/", "/usr/bin", "/usr/local/bin/dornick.ini"},
        {"/usr/bin2/", "/usr/bin", "/usr/bin2/dornick.ini"},
        {"/usr/", "/usr/bin", "/usr/dornick.ini"},
        {"/usr/bin/old/", "/usr/bin", "/usr/bin/old/dornick.ini"},
        // A staged install (DESTDIR) is not yet the installed copy.
        {"/build/debian/dornick/usr/bin/", "/usr/bin", "/build/debian/dornick/usr/bin/dornick.ini"},
        // A build without an install folder (Windows) keeps its settings beside the program.
        {"C:\\dornick\\", "", "C:\\dornick\\dornick.ini"},
        {"/", "", "/dornick.ini"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DefaultSettingsPath(c.folder, c.bindir, etc), c.expected)
            << c.folder << " with bindir " << c.bindir;
}

}  // namespace
}  // namespace kestrin::tool
