/*
 * Appends outgoing commands, with login passwords masked, and received bytes to one file held open
 * for the object's lifetime. Both kinds of traffic pass through Write, so they land in the order
 * of the calls. The first write or flush that fails sets FFailed, after which Write and Flush do
 * nothing, and the message waits until TakeFailure fetches it.
 */
#include "query/TrafficLog.h"

#include <cerrno>
#include <cstring>

#include <kestrin/KestrinTS3.h>
#include "platform/File.h"
#include "query/Messages.h"

namespace kestrin {

TrafficLog::TrafficLog(const std::string& path) : FFile(platform::CreateExclusiveFile(path)) {
    if (!FFile) {
        throw TFileError(messages::Format(messages::LogCreateFailed, {path, std::strerror(errno)}));
    }
}

// Runs only when the constructor did not throw, so FFile is not null here.
TrafficLog::~TrafficLog() {
    std::fclose(FFile);
}

namespace {

bool Separator(char c) {
    return c == ' ' || c == '\t';
}

// lower must already be in lower case, as only word is folded; the folding covers A to Z alone and
// does not depend on the locale.
bool SameWord(std::string_view word, std::string_view lower) {
    if (word.size() != lower.size()) return false;
    for (size_t i = 0; i < word.size(); ++i) {
        const char c = word[i] >= 'A' && word[i] <= 'Z' ? static_cast<char>(word[i] + 32) : word[i];
        if (c != lower[i]) return false;
    }
    return true;
}

}  // namespace

// Copies separators as they are and decides word by word: "login bob secret" becomes "login bob
// ***". In other commands only a word starting with the password key is masked.
std::string TrafficLog::MaskPassword(std::string_view command) {
    static constexpr std::string_view PasswordKey = "client_login_password=";
    static constexpr std::string_view NameKey = "client_login_name=";
    std::string out;
    out.reserve(command.size());
    bool login = false;
    bool first = true;
    bool nameSeen = false;
    size_t at = 0;
    while (at < command.size()) {
        if (Separator(command[at])) {
            out += command[at++];
            continue;
        }
        size_t end = at;
        while (end < command.size() && !Separator(command[end])) ++end;
        const std::string_view word = command.substr(at, end - at);
        at = end;
        if (first) {
            first = false;
            login = SameWord(word, "login");
            out += word;
        } else if (word.starts_with(PasswordKey)) {
            out += PasswordKey;
            out += "***";
        } else if (!login) {
            out += word;
        } else if (!nameSeen && (word.starts_with(NameKey) || word.find('=') == word.npos)) {
            nameSeen = true;  // the login name, as a parameter or by position
            out += word;
        } else {
            // Once the name is seen, each further word of a login is hidden, whatever it holds.
            out += "***";
        }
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

void TrafficLog::Write(std::string_view bytes) {
    if (FFailed || bytes.empty()) return;
    if (std::fwrite(bytes.data(), 1, bytes.size(), FFile) != bytes.size()) Fail();
}

void TrafficLog::Flush() {
    if (!FFailed && std::fflush(FFile) != 0) Fail();
}

// Must follow the failed call directly, because it reads the errno that call left behind.
void TrafficLog::Fail() {
    FFailed = true;
    FFailure = messages::Format(messages::LogWriteFailed, {std::strerror(errno)});
}

std::optional<std::string> TrafficLog::TakeFailure() {
    std::optional<std::string> failure;
    // The swap empties FFailure, so a failure is handed out once; FFailed stays set.
    failure.swap(FFailure);
    return failure;
}

}  // namespace kestrin
