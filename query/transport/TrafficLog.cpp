/*
 * Appends a connection's traffic to a stdio file, masking the login password and the API key
 * before they reach its buffer. Commands pass through MaskPassword and request heads through
 * MaskApiKey; received bytes, line ends and sent bodies go in unchanged. All of them end in Write,
 * which shares FFailed with Flush: the first error turns both into no-ops for the rest of the
 * object's life, while its errno waits in FFailure for TakeFailure. No lock is taken here, so
 * threads must not share an object unguarded.
 */
#include "query/transport/TrafficLog.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/File.h"
#include "text/Ascii.h"

namespace kestrin {

TrafficLog::TrafficLog(const std::string& path) : FFile(nullptr) {
    Failure failure = FailureOf(Failure::Kind::LogCreateFailed);
    switch (platform::OpenOwnerOnlyForAppend(path, FFile)) {
        case platform::AppendOpen::Done:
            return;
        case platform::AppendOpen::NotRegular:
            failure.What = Failure::Kind::LogNotAFile;
            break;
        case platform::AppendOpen::Failed:
            // Read straight after the open, before another call can change errno.
            failure.Detail = std::strerror(errno);
            break;
    }
    failure.Path = path;
    // A constructor that throws gets no destructor call, so fclose never sees the null FFile.
    throw FailureCarrier{std::move(failure)};
}

TrafficLog::~TrafficLog() {
    std::fclose(FFile);
}

namespace {

bool Separator(char c) {
    return c == ' ' || c == '\t';
}

// A word of a command line as the log shows it. In a login line only the name stays: a
// client_login_name parameter, or the word right after "login" when it is no parameter.
// A password parameter is masked wherever a separator stands before it, in any line.
void AppendMasked(std::string& out, std::string_view word, size_t index, bool login,
                  bool afterSeparator) {
    static constexpr std::string_view PasswordKey = "client_login_password=";
    static constexpr std::string_view NameKey = "client_login_name=";
    if (afterSeparator && word.starts_with(PasswordKey)) {
        out += PasswordKey;
        out += "***";
    } else if (!login || index == 0 || word.starts_with(NameKey) ||
               (index == 1 && word.find('=') == std::string_view::npos)) {
        out += word;
    } else {
        out += "***";
    }
}

}  // namespace

std::string TrafficLog::MaskPassword(std::string_view command) {
    std::string out;
    out.reserve(command.size());
    bool login = false;
    size_t index = 0;  // of the word in the line, from 0
    size_t at = 0;
    while (at < command.size()) {
        if (Separator(command[at])) {
            out += command[at++];
            continue;
        }
        size_t end = at;
        while (end < command.size() && !Separator(command[end])) ++end;
        const std::string_view word = command.substr(at, end - at);
        // Must be taken before at moves to the word's end.
        const bool afterSeparator = at > 0;
        at = end;
        // The first word decides for the whole line, even behind leading blanks. "login bob pw" is
        // logged as "login bob ***": bob has index 1 and no "=", pw has index 2.
        if (index == 0) login = EqualsIgnoringAsciiCase(word, "login");
        AppendMasked(out, word, index++, login, afterSeparator);
    }
    return out;
}

void TrafficLog::WriteCommand(std::string_view command, std::string_view lineEnd) {
    Write(MaskPassword(command));
    Write(lineEnd);
}

void TrafficLog::WriteReceived(std::string_view bytes) {
    Write(bytes);
}

void TrafficLog::WriteRequestHead(std::string_view head) {
    Write(MaskApiKey(head));
}

void TrafficLog::WriteSent(std::string_view bytes) {
    Write(bytes);
}

std::string TrafficLog::MaskApiKey(std::string_view head) {
    static constexpr std::string_view Header = "x-api-key:";
    static constexpr std::string_view Parameter = "api-key=";
    std::string out;
    out.reserve(head.size());
    bool requestLine = true;
    while (!head.empty()) {
        const size_t end = head.find('\n');
        // The line keeps its '\n'. Without the npos case, end + 1 would wrap to 0 and the loop
        // would never advance.
        const std::string_view line =
            head.substr(0, end == std::string_view::npos ? head.size() : end + 1);
        head.remove_prefix(line.size());
        if (line.size() >= Header.size() && StartsWithIgnoringAsciiCase(line, Header)) {
            out += line.substr(0, Header.size());
            out += " ***";
            if (line.ends_with("\r\n"))
                out += "\r\n";
            else if (line.ends_with('\n'))
                out += '\n';
        } else if (requestLine) {
            // A key in the query string would end up in logs; the log at least hides it.
            std::string shown(line);
            for (size_t at = shown.find(Parameter); at != std::string::npos;
                 at = shown.find(Parameter, at + 1)) {
                const size_t value = at + Parameter.size();
                // "?api-key=abc&x=1" becomes "?api-key=***&x=1"; with no stop character, the rest
                // of the line is replaced.
                const size_t stop = shown.find_first_of("& \r\n", value);
                shown.replace(value, (stop == std::string::npos ? shown.size() : stop) - value,
                              "***");
            }
            out += shown;
        } else {
            out += line;
        }
        requestLine = false;
    }
    return out;
}

void TrafficLog::Write(std::string_view bytes) {
    if (FFailed || bytes.empty()) return;
    if (std::fwrite(bytes.data(), 1, bytes.size(), FFile) != bytes.size()) Fail();
}

void TrafficLog::Flush() noexcept {
    // stdio buffers what Write hands it, so a full disk may first show here.
    if (!FFailed && std::fflush(FFile) != 0) Fail();
}

void TrafficLog::Fail() noexcept {
    FFailed = true;
    // 0 in FFailure means nothing to report, so an error that left errno at 0 is stored as EIO.
    FFailure = errno != 0 ? errno : EIO;
}

std::optional<Failure> TrafficLog::TakeFailure() {
    if (FFailure == 0) return std::nullopt;
    Failure failure = FailureOf(Failure::Kind::LogWriteFailed);
    // Clearing FFailure makes this the only report; FFailed stays set, so writing does not resume.
    failure.Detail = std::strerror(std::exchange(FFailure, 0));
    return failure;
}

}  // namespace kestrin
