#include "Console.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>

namespace kestrin::platform {

namespace {

int TextTarget = STDOUT_FILENO;

// Writes every byte or gives up: output that cannot be written (a closed pipe, a full disk)
// is output nobody reads, and the run must go on without it.
void WriteAll(std::string_view bytes, int fd = TextTarget) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
}

// Lines that wait for the next progress text, to go out with it in one write; whatever still
// waits when the process ends goes out then.
struct WaitingLines {
    std::string Text;
    ~WaitingLines() { Flush(); }
    void Flush() {
        WriteAll(Text);
        Text.clear();
    }
};

WaitingLines& Waiting() {
    static WaitingLines lines;
    return lines;
}

}  // namespace

// A write to a closed pipe would otherwise end the process by SIGPIPE, perhaps between "use"
// and "serverstop"; ignored, the write fails with EPIPE and the run goes on.
void PrepareConsole() {
    std::signal(SIGPIPE, SIG_IGN);
}

// UTF-8 is the narrow encoding here, so the bytes go out unchanged. A line waits until the
// next progress text or the end of the process: every wait on the network follows a progress
// text, so nothing written before a hang can stay unseen.
void WriteProgress(std::string_view utf8) {
    WaitingLines& waiting = Waiting();
    waiting.Text += utf8;
    waiting.Flush();
}

void ConsoleToStandardError() {
    TextTarget = STDERR_FILENO;
}

void WriteDocument(std::string_view bytes) {
    Waiting().Flush();
    WriteAll(bytes, STDOUT_FILENO);
}

void WriteErrorLine(std::string_view utf8) {
    Waiting().Flush();
    WriteAll(std::string(utf8) + "\r\n", STDERR_FILENO);
}

void WriteLine(std::string_view utf8) {
    WaitingLines& waiting = Waiting();
    waiting.Text += utf8;
    waiting.Text += "\r\n";
    // Many lines in a row (the help text) need not wait for the end all together.
    if (waiting.Text.size() >= 4096) waiting.Flush();
}

}  // namespace kestrin::platform
