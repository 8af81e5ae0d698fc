#include <string>

#include "query/KestrinTS3.h"
#include "query/Messages.h"

namespace kestrin {

namespace messages {

std::string Format(std::string_view pattern, const std::vector<std::string>& args) {
    std::string out;
    out.reserve(pattern.size() + 64);
    size_t next = 0;
    for (size_t i = 0; i < pattern.size(); ++i) {
        const bool placeholder = pattern[i] == '%' && i + 1 < pattern.size() &&
                                 (pattern[i + 1] == 's' || pattern[i + 1] == 'd');
        if (placeholder && next < args.size()) {
            out += args[next++];
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

}  // namespace messages

namespace {

// The server's texts may hold line breaks and escapes of their own; only the message's own
// line breaks are real ones.
std::string ErrorMessage(const TError& e) {
    const std::string command = VisibleText(e.Command);
    const std::string msg = VisibleText(e.Msg);
    if (e.FailedPermId < 0)
        return messages::Format(messages::General, {command, msg, std::to_string(e.Id)});
    return messages::Format(messages::Permission,
                            {command, msg, std::to_string(e.Id), VisibleText(e.MissingPermission)});
}

}  // namespace

TTS3Error::TTS3Error(const TError& error) : Exception(ErrorMessage(error)), Error(error) {}

TTimeoutError::TTimeoutError(TTimeoutCause cause)
    : Exception(std::string(messages::Timeout)), Cause(cause) {}

}  // namespace kestrin
