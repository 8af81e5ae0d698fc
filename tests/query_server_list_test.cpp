// Reading a "serverlist" data line into parallel arrays.
#include <gtest/gtest.h>

#include "query/core/ServerListReader.h"

using kestrin::ReadServerList;

namespace {

// An array the flags leave out stays empty, so counting the filled ones shows the selection. This
// needs a line with at least one record, or every array would be empty.
size_t FilledArrays(const kestrin::TServerListResponse& l) {
    size_t filled = 0;
    for (size_t size :
         {l.Id.size(), l.Port.size(), l.Status.size(), l.ClientsOnline.size(),
          l.QueryClientsOnline.size(), l.MaxClients.size(), l.Uptime.size(), l.Name.size(),
          l.Autostart.size(), l.MachineId.size(), l.UniqueIdentifier.size()})
        if (size != 0) {
            EXPECT_EQ(size, l.Id.size());  // every filled array has one element per record
            ++filled;
        }
    return filled;
}

TEST(ReadServerList, SplitsRecordsAtBars) {
    // A bar ends a record, so a trailing one starts no new record, yet an empty record between two
    // bars counts. Hence "||" gives two and the empty line none.
    const std::vector<std::pair<std::string, size_t>> cases = {
        {"", 0},
        {"virtualserver_id=1", 1},
        {"virtualserver_id=1|virtualserver_id=2", 2},
        {"virtualserver_id=1|virtualserver_id=2|", 2},
        {"virtualserver_id=1||virtualserver_id=3", 3},
        {"|", 1},
        {"||", 2},
    };
    for (const auto& [line, records] : cases)
        EXPECT_EQ(ReadServerList(line, false, false).Id.size(), records) << line;
}

TEST(ReadServerList, FillsTheArraysTheFlagsSelect) {
    // The identifier is in the line every time, so the flags alone decide whether its array is
    // filled. Keys absent here, such as the port, still get their element. With the second flag
    // set, the first makes no difference.
    const std::string line = "virtualserver_id=1 virtualserver_unique_identifier=u1";
    EXPECT_EQ(FilledArrays(ReadServerList(line, false, false)), 10u);
    EXPECT_EQ(FilledArrays(ReadServerList(line, true, false)), 11u);
    EXPECT_EQ(FilledArrays(ReadServerList(line, true, true)), 3u);
    EXPECT_EQ(FilledArrays(ReadServerList(line, false, true)), 3u);
}

TEST(ReadServerList, ReadsEveryKeyLikeTheLookups) {
    // The double bar makes the third record empty, so it shows what each array holds when no key
    // is there.
    const auto list = ReadServerList(
        "virtualserver_id=1 virtualserver_port=9987 virtualserver_status=online "
        "virtualserver_clientsonline=3 virtualserver_queryclientsonline=1 "
        "virtualserver_maxclients=32 virtualserver_uptime=84600 virtualserver_name=My\\sServer\\p1 "
        "virtualserver_autostart=1 virtualserver_machine_id "
        "virtualserver_unique_identifier=abc\\/=="
        "|virtualserver_id=2 virtualserver_status=x virtualserver_uptime=12h"
        "||virtualserver_id=9223372036854775807 virtualserver_port=abc virtualserver_id=5 "
        "virtualserver_status=Online xvirtualserver_uptime=9 virtualserver_name=😀",
        true, false);
    // The single-element checks below index into the arrays, so a wrong count must end the test
    // here.
    ASSERT_EQ(list.Id.size(), 4u);
    // The last record has the id twice and the first one wins, so 5 is not read. An absent number
    // is -1.
    EXPECT_EQ(list.Id, (std::vector<int64_t>{1, 2, -1, INT64_MAX}));
    // A port that is present but no number reads as 0, which keeps it apart from the absent -1.
    EXPECT_EQ(list.Port, (std::vector<int64_t>{9987, -1, -1, 0}));
    EXPECT_EQ(list.Status, (std::vector<std::string>{"online", "x", "", "Online"}));
    // "12h" gives -3, unlike an absent uptime. The key must match whole: xvirtualserver_uptime=9
    // leaves the last record at -1.
    EXPECT_EQ(list.Uptime, (std::vector<int64_t>{84600, -3, -1, -1}));
    // The escaped bar \p becomes a bar only after the records are split, so it does not cut the
    // name in two.
    EXPECT_EQ(list.Name, (std::vector<std::string>{"My Server|1", "", "", "😀"}));
    EXPECT_EQ(list.ClientsOnline[0], 3);
    EXPECT_EQ(list.QueryClientsOnline[0], 1);
    EXPECT_EQ(list.MaxClients[0], 32);
    EXPECT_EQ(list.Autostart[0], 1);
    EXPECT_EQ(list.MachineId[0], "");  // a key without "=" is absent
    EXPECT_EQ(list.UniqueIdentifier[0], "abc/==");
}

}  // namespace
