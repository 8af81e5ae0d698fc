// The commands that may be sent again after a lost reply, and those that never may.
#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>

#include "query/core/ReadOnlyCommands.h"

using namespace kestrin;

namespace {

TEST(ReadOnlyCommands, TellsTheCommandsThatChangeNothingFromAllOthers) {
    struct Case {
        std::string_view word;
        bool changesNothing;
    };
    // The match is exact: another case or a trailing space makes a word unknown, and unknown words
    // count as changing something. Names are no guide, as messageget and serversnapshotcreate must
    // be false. "aaa" sorts before apikeylist and "zzz" after whoami, so misses toward both ends
    // of the search are tried.
    const Case cases[] = {
        {"serverlist", true},
        {"whoami", true},
        {"version", true},
        {"clientlist", true},
        {"channellist", true},
        {"serverinfo", true},
        {"instanceinfo", true},
        {"permget", true},
        {"clientinfo", true},
        {"apikeylist", true},
        {"serverstop", false},
        {"serverstart", false},
        {"serverdelete", false},
        {"use", false},
        {"login", false},
        {"logout", false},
        {"quit", false},
        {"clientupdate", false},
        {"clientkick", false},
        {"sendtextmessage", false},
        {"messageget", false},
        {"servernotifyregister", false},
        {"serversnapshotcreate", false},
        {"ftinitdownload", false},
        {"ServerList", false},
        {"serverlist ", false},
        {"", false},
        {"zzz", false},
        {"aaa", false},
    };
    for (const Case& c : cases) EXPECT_EQ(ChangesNothing(c.word), c.changesNothing) << c.word;
}

// The search needs the list sorted and without repeats; every listed word is found.
TEST(ReadOnlyCommands, TheListIsSortedAndEveryWordOnItIsFound) {
    const auto list = ReadOnlyCommands();
    // With greater_equal, adjacent_find stops at the first word that is not strictly below its
    // successor, so it catches a repeat as well as a wrong order. std::is_sorted would let repeats
    // through.
    EXPECT_TRUE(std::adjacent_find(list.begin(), list.end(), std::greater_equal<>()) == list.end());
    for (const std::string_view word : list) EXPECT_TRUE(ChangesNothing(word)) << word;
}

}  // namespace
