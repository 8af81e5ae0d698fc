// What the test server sends for one command: exact bytes plus an optional misbehaviour.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace ts3sim {

// Line end on the wire, in both directions: LF, then CR.
inline constexpr std::string_view kLineEnd = "\n\r";

// Ways to misbehave while answering. `payload`, `pause` and `count` of Fault refine some of
// them; left at zero or empty they take the default named here.
enum class FaultKind {
    None,               // send the reply as it is
    Silence,            // send nothing, keep the connection open
    CloseWithoutReply,  // close the connection without sending anything
    CloseMidReply,      // send the first `count` bytes (default: half the reply), then close
    Garbage,            // send `payload` (default: binary junk, no line end) instead of the reply
    InvalidUtf8,        // insert `payload` (default: malformed UTF-8) before the first line end
    NulByte,            // insert a NUL byte in the middle of the first line
    CrLf,               // end the lines with CR LF instead of LF CR
    SingleBytes,        // one byte per packet, `pause` (default 2 ms) after each
    ExtraLines,         // send `payload` (default: one notify line) before the reply
    TrailingLines,      // send the reply, then after `pause` `payload` (default: a notify line)
    Trickle,            // `count` bytes (default 1) per packet, `pause` (default 200 ms) after each
    Endless,            // repeat `payload` (default: records of a data line that never
                        // ends) up to `count` bytes (default 1 MiB), then close
    Delay,              // wait `pause` (default 6000 ms), then send the reply
    Duplicate,          // send the reply, then after `pause` (default 20 ms) the same again
    Restart,            // send the first `count` bytes (default none), then the instance
                        // restarts, down for `pause` (default 1000 ms): QueryServer::restart
    // WebQuery only (on the raw and SSH ports the reply goes out as it is):
    NotJson,     // HTTP 200 with `payload` (default: an HTML page) as the body
    JsonShape,   // HTTP 200 with `payload` (default: JSON whose body is no list) as the body
    Redirect,    // HTTP `count` (default 302) to `payload` (default: http://127.0.0.2/)
    HttpStatus,  // HTTP `count` (default 500) with `payload` (default: a line of text)
};

struct Fault {
    Fault() = default;
    Fault(FaultKind kind, std::string payload = {}, std::chrono::milliseconds pause = {},
          std::size_t count = 0)
        : kind(kind), payload(std::move(payload)), pause(pause), count(count) {}

    FaultKind kind = FaultKind::None;
    std::string payload;
    std::chrono::milliseconds pause{0};
    std::size_t count = 0;
};

// The name used in scenario files and on the command line ("silence", "close-mid-reply", ...).
std::string_view faultName(FaultKind kind);
std::optional<FaultKind> faultByName(std::string_view name);

struct Reply {
    std::string bytes;  // exactly what a well-behaved server would send
    Fault fault;
    bool closeAfter = false;  // close the connection once the reply is out (as after "quit")

    static Reply raw(std::string bytes);
    // «error id=0 msg=ok» LF CR.
    static Reply ok();
    // One data line (already escaped) and the ok line.
    static Reply data(std::string_view line);
    // An error line; `msg` is plain text and is escaped here.
    static Reply error(std::int64_t id, std::string_view msg,
                       std::optional<std::int64_t> failedPermId = std::nullopt);
    // «error id=2568 msg=insufficient\sclient\spermissions failed_permid=N».
    static Reply permissionDenied(std::int64_t failedPermId);
    static Reply silence();
    static Reply closeConnection();
    // No answer: the instance restarts, down for `downtime`.
    static Reply restart(std::chrono::milliseconds downtime);
};

// The same reply, disturbed by `fault`.
Reply withFault(Reply reply, Fault fault);

}  // namespace ts3sim
