// When a reply is complete, decided from the bytes alone however they arrive.
#include <gtest/gtest.h>

#include <random>

#include "query/core/ReplyFramer.h"

using kestrin::ReplyFramer;

namespace {

// Checks that ReplyFramer finds the end of a reply at the same byte however the stream is cut up.
// A table of streams with known reply lengths is fed whole, byte by byte and in threes, and the
// results are compared. Random streams are then checked against a slow, literal version of the
// completion rule. In both, Feed's return value is the count of bytes taken, so the sum at
// completion is the reply's length.
struct FramerCase {
    std::string name;
    std::string stream;
    size_t replyLength;  // 0: no reply is complete in stream
};

std::string Lf(std::string text) {
    // «\n» in a case stands for the protocol's line end LF CR.
    std::string out;
    for (char c : text) {
        out += c;
        if (c == '\n') out += '\r';
    }
    return out;
}

// Cases where the exact order of CR and LF matters are written without Lf, which would put a CR
// behind each LF: "a\r\n" would become "a\r\n\r" and so contain a line end. The NUL case gives its
// length, 15, because a plain literal would stop at the NUL.
std::vector<FramerCase> Cases() {
    const std::string ok = Lf("error id=0 msg=ok\n");
    return {
        {"error line alone", ok, ok.size()},
        {"data then error", Lf("a=1 b=2\nerror id=0 msg=ok\n"),
         Lf("a=1 b=2\nerror id=0 msg=ok\n").size()},
        {"banner before reply", Lf("TS3\nWelcome\nerror id=0 msg=ok\n"),
         Lf("TS3\nWelcome\nerror id=0 msg=ok\n").size()},
        {"first line any case", Lf("ERROR id=0\nnext\n"), Lf("ERROR id=0\n").size()},
        {"later line exact case only", Lf("a\nERROR id=0\n"), 0},
        {"later line needs no blank", Lf("a\nerrors\n"), Lf("a\nerrors\n").size()},
        {"first line needs the blank", Lf("error\n"), 0},
        {"first line error blank", Lf("error \n"), Lf("error \n").size()},
        {"CR LF framing never completes", "a\r\nerror id=0 msg=ok\r\n", 0},
        {"empty line kept", Lf("a\n\nerror id=0\n"), Lf("a\n\nerror id=0\n").size()},
        {"ends at first complete reply", ok + ok, ok.size()},
        {"marker inside a line", Lf("x=\n") + "error", 0},
        {"LF CR at very start", Lf("\nerror\n"), Lf("\nerror\n").size()},
        {"repeated LF before CR", "a\n\n\rerror id=0\n\r",
         std::string("a\n\n\rerror id=0\n\r").size()},
        {"incomplete error line", Lf("a\n") + "error id=0", 0},
        {"NUL inside", Lf(std::string("a\0b\nerror id=0\n", 15)),
         Lf(std::string("a\0b\nerror id=0\n", 15)).size()},
    };
}

class FramerTest : public testing::TestWithParam<FramerCase> {};

TEST_P(FramerTest, SameResultInOnePieceAndByteByByte) {
    const auto& c = GetParam();
    ReplyFramer whole;
    const size_t taken = whole.Feed(c.stream);
    EXPECT_EQ(whole.Complete(), c.replyLength != 0);
    // Bytes behind a complete reply are left untaken; without one, the whole stream is consumed.
    EXPECT_EQ(taken, c.replyLength ? c.replyLength : c.stream.size());

    ReplyFramer bytewise;
    size_t fed = 0;
    while (fed < c.stream.size() && !bytewise.Complete())
        fed += bytewise.Feed(c.stream.substr(fed, 1));
    EXPECT_EQ(bytewise.Complete(), whole.Complete());
    EXPECT_EQ(fed, taken);

    // Chunks of three bytes straddle every boundary differently again.
    ReplyFramer chunked;
    fed = 0;
    while (fed < c.stream.size() && !chunked.Complete()) {
        const size_t used = chunked.Feed(c.stream.substr(fed, 3));
        fed += used;
        // A short count means that the reply ended inside this piece or the stream ran out. It
        // also ends the loop should Feed take nothing.
        if (used < 3) break;
    }
    EXPECT_EQ(chunked.Complete(), whole.Complete());
    EXPECT_EQ(fed, taken);
}

INSTANTIATE_TEST_SUITE_P(Table, FramerTest, testing::ValuesIn(Cases()), [](const auto& info) {
    std::string n = info.param.name;
    // Test names may hold just letters, digits and underscores, so case names must still differ
    // once their blanks are replaced.
    for (char& ch : n)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return n;
});

TEST(Framer, ResetStartsANewReply) {
    ReplyFramer framer;
    framer.Feed("error id=0\n\r");
    ASSERT_TRUE(framer.Complete());
    framer.Reset();
    EXPECT_FALSE(framer.Complete());
    // Had the old first line been remembered, this line end would complete a reply again.
    EXPECT_EQ(framer.Feed("a\n\r"), 3u);
    EXPECT_FALSE(framer.Complete());
}

}  // namespace

namespace {

// The completion rule read literally, checked after every byte.
size_t NaiveReplyLength(const std::string& stream) {
    // The shortest prefix that qualifies wins. For "a\n\rerrors\n\r", n=3 ends a line but holds no
    // marker, and n=11 is returned.
    for (size_t n = 1; n <= stream.size(); ++n) {
        const std::string b = stream.substr(0, n);
        if (!b.ends_with("\n\r")) continue;
        std::string head = b.substr(0, 6);
        for (char& c : head) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
        // The first line matches in any case but needs the blank; a later one must be lower case
        // and needs none.
        if (head == "error " || b.find("\n\rerror") != std::string::npos) return n;
    }
    return 0;
}

TEST(Framer, AgreesWithTheLiteralRuleOnRandomStreams) {
    const std::string alphabet = "\n\rerro Ex";
    // Streams that begin with an error line, in any case, are framed by a shortcut when they
    // arrive in one piece; random bytes alone would hardly ever begin so.
    const std::string heads[] = {"", "error ", "eRRoR "};
    // A fixed seed makes a failing round repeatable.
    std::mt19937 random(20261215);
    for (int round = 0; round < 3000; ++round) {
        std::string stream = heads[random() % 3];
        // Length 0 with the empty head gives an empty stream, for which both sides must say 0.
        const size_t length = random() % 40;
        for (size_t i = 0; i < length; ++i) stream += alphabet[random() % alphabet.size()];
        const size_t expected = NaiveReplyLength(stream);
        ReplyFramer framer;
        size_t fed = 0;
        while (fed < stream.size() && !framer.Complete()) {
            const size_t chunk = 1 + random() % 5;
            fed += framer.Feed(std::string_view(stream).substr(fed, chunk));
        }
        // Without a complete reply, fed is the whole stream's length, so it is replaced by 0 to
        // match the literal rule.
        ASSERT_EQ(framer.Complete() ? fed : 0, expected) << testing::PrintToString(stream);
        ReplyFramer whole;
        const size_t taken = whole.Feed(stream);
        ASSERT_EQ(whole.Complete() ? taken : 0, expected) << testing::PrintToString(stream);
    }
}

}  // namespace
