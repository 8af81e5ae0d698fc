// The hand-written yardstick for WaitForEvent: the least a C++ program does to take a stream of
// events into the library's own values (TEvent: a name, and records of unescaped key/value
// pairs), over the same loopback socket, without the library. One growing buffer, a search for
// each line end, no checks worth the name. Prints what it read as library_reader does.
//
//   hand_reader events PORT COUNT
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <kestrin/KestrinTS3.h>
#include "bench/Digest.h"

namespace {

using Clock = std::chrono::steady_clock;
using kestrin::TEvent;
using kestrin::TRecord;

// Exits the process at once with status 1. std::exit does not unwind the stack, so a Stream still
// open in Events is not destroyed and its socket is left for the system to close.
[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "hand_reader: %s\n", what);
    std::exit(1);
}

// The unread bytes are those from FBegin up to FEnd in FBytes: Line moves FBegin forward as it
// hands out lines, Receive moves FEnd forward as bytes arrive.
class Stream {
  public:
    explicit Stream(int port) {
        FSocket = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(FSocket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            Fail("cannot connect");
        int on = 1;
        setsockopt(FSocket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
    ~Stream() { close(FSocket); }

    void Send(std::string_view line) {
        // A partial send counts as a failure too; there is no loop to send the rest.
        if (send(FSocket, line.data(), line.size(), 0) != static_cast<ssize_t>(line.size()))
            Fail("cannot send");
    }

    // The next line, without its LF CR; valid until the next call.
    std::string_view Line() {
        for (;;) {
            const std::string_view held(FBytes.data() + FBegin, FEnd - FBegin);
            // After each Receive the search starts again at the first unread byte, so a line end
            // split between two reads, LF in one and CR in the next, is still found.
            const size_t end = held.find("\n\r");
            if (end != std::string_view::npos) {
                // With "abc\n\rde" unread, end is 3: FBegin moves on by 5 to "de", and "abc" is
                // returned.
                FBegin += end + 2;
                return held.substr(0, end);
            }
            Receive();
        }
    }

  private:
    void Receive() {
        if (FBegin > 0) {
            // Moves the unfinished line to the front to reuse the space of lines already taken.
            // This overwrites what earlier views from Line point at, and the ranges may overlap,
            // hence memmove.
            std::memmove(FBytes.data(), FBytes.data() + FBegin, FEnd - FBegin);
            FEnd -= FBegin;
            FBegin = 0;
        }
        // Keeps at least 32 KiB free for recv: with FEnd at 40000 of 65536, only 25536 are left,
        // so the buffer doubles to 131072. A request for zero bytes could return 0 and pass for a
        // closed connection.
        if (FBytes.size() - FEnd < 32 * 1024) FBytes.resize(FBytes.size() * 2);
        const ssize_t n = recv(FSocket, FBytes.data() + FEnd, FBytes.size() - FEnd, 0);
        if (n <= 0) Fail("the stream ended");
        FEnd += static_cast<size_t>(n);
    }

    int FSocket;
    // Must not start empty, since Receive grows it by doubling.
    std::vector<char> FBytes = std::vector<char>(64 * 1024);
    size_t FBegin = 0;
    size_t FEnd = 0;
};

std::string Unescape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // A backslash that ends the text has nothing to escape and is kept as it is.
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        switch (text[++i]) {
            case 's':
                out += ' ';
                break;
            case 'p':
                out += '|';
                break;
            case '/':
                out += '/';
                break;
            case '\\':
                out += '\\';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'v':
                out += '\v';
                break;
            case 'f':
                out += '\f';
                break;
            case 'a':
                out += '\a';
                break;
            case 'b':
                out += '\b';
                break;
            // An unknown escape keeps both its characters.
            default:
                out += '\\';
                out += text[i];
        }
    }
    return out;
}

// Splits before unescaping, so an escaped blank cannot cut a value: "a=1 b=x\sy c" gives a with
// "1", b with "x y", and c with an empty value.
TRecord ParseRecord(std::string_view text) {
    TRecord record;
    while (!text.empty()) {
        const size_t blank = text.find(' ');
        const std::string_view pair = text.substr(0, blank);
        text = blank == std::string_view::npos ? std::string_view() : text.substr(blank + 1);
        // Blanks in a row, or one at the start, add no field.
        if (pair.empty()) continue;
        // Only the first equals sign divides: "k=a=b" gives the key k and the value "a=b".
        const size_t equals = pair.find('=');
        if (equals == std::string_view::npos)
            record.Fields.emplace_back(std::string(pair), std::string());
        else
            record.Fields.emplace_back(std::string(pair.substr(0, equals)),
                                       Unescape(pair.substr(equals + 1)));
    }
    return record;
}

TEvent ParseEvent(std::string_view line) {
    TEvent event;
    const size_t blank = line.find(' ');
    event.Name = line.substr(0, blank);
    if (blank == std::string_view::npos) return event;
    std::string_view rest = line.substr(blank + 1);
    while (!rest.empty()) {
        // An empty stretch between two bars still adds a record without fields, but a bar at the
        // very end adds none.
        const size_t bar = rest.find('|');
        event.Records.push_back(ParseRecord(rest.substr(0, bar)));
        rest = bar == std::string_view::npos ? std::string_view() : rest.substr(bar + 1);
    }
    return event;
}

uint64_t Digest(uint64_t digest, std::string_view text) {
    return DigestText(digest, text.data(), text.size());
}

int Events(int port, long wanted) {
    const auto start = Clock::now();
    Stream stream(port);
    stream.Send("servernotifyregister event=server\n\r");
    // The greeting, then the reply.
    while (!stream.Line().starts_with("error ")) {
    }
    uint64_t digest = DIGEST_START;
    long seen = 0;
    for (; seen < wanted; ++seen) {
        const std::string_view line = stream.Line();
        if (!line.starts_with("notify")) Fail("a line that is no event");
        const TEvent event = ParseEvent(line);
        digest = Digest(digest, event.Name);
        for (const TRecord& record : event.Records) {
            // Feeding -1 before each record makes "a=1|b=2" and "a=1 b=2" give the digest
            // different input.
            digest = DigestNumber(digest, -1);  // a record begins
            for (const auto& [key, value] : record.Fields) {
                digest = Digest(digest, key);
                digest = Digest(digest, value);
            }
        }
    }
    const long long took =
        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
    // A stream that ends early exits through Fail, so this line is printed only once the wanted
    // count is reached.
    std::printf("events=%ld digest=%016llx us=%lld\n", seen,
                static_cast<unsigned long long>(digest), took);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string_view(argv[1]) == "events")
        return Events(std::atoi(argv[2]), std::atol(argv[3]));
    std::fprintf(stderr, "usage: hand_reader events PORT COUNT\n");
    return 2;
}
