#include <string>

#include <kestrin/KestrinTS3.h>
#include "query/Messages.h"

namespace kestrin {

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
