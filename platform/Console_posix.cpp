#include "Console.h"

#include <csignal>
#include <cstdio>

namespace kestrin::platform {

// A write to a closed pipe would otherwise end the process by SIGPIPE, perhaps between "use"
// and "serverstop"; ignored, the write fails with EPIPE and the run goes on.
void PrepareConsole() {
    std::signal(SIGPIPE, SIG_IGN);
}

// UTF-8 is the narrow encoding here, so the bytes go out unchanged. A line waits in the buffer
// until the next progress text or the end of the process: every wait on the network follows a
// progress text, so nothing written before a hang can stay unseen.
void WriteProgress(std::string_view utf8) {
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
    std::fflush(stdout);
}

void WriteLine(std::string_view utf8) {
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
    std::fwrite("\r\n", 1, 2, stdout);
}

}  // namespace kestrin::platform
