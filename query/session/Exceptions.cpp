/*
 * Makes the texts of two exceptions, a refusal by the server and a timeout, in the caller's
 * language, and hands them to the base class with whether the connection closes.
 */
#include <string>

#include <kestrin/KestrinTS3.h>
#include "query/messages/DurationText.h"
#include "query/messages/Messages.h"

namespace kestrin {

namespace {

using messages::Message;

// The server's texts may hold line breaks and escapes of their own; only the message's own
// line breaks are real ones.
std::string ErrorMessage(const TError& e, TLanguage language) {
    const std::string command = VisibleText(e.Command);
    const std::string msg = VisibleText(e.Msg);
    // A negative id takes the general text. From 0 up, the text also names the missing permission.
    if (e.FailedPermId < 0)
        return messages::Format(language, Message::General, {command, msg, std::to_string(e.Id)});
    return messages::Format(language, Message::Permission,
                            {command, msg, std::to_string(e.Id), VisibleText(e.MissingPermission)});
}

std::string TimeoutMessage(std::chrono::milliseconds readTimeout, TLanguage language) {
    // Only a positive timeout is named in the text; 0 or less takes the text for a wait without
    // limit. The advice follows on a line of its own either way.
    std::string message = readTimeout.count() > 0
                              ? messages::Format(language, Message::TimeoutWithin,
                                                 {DurationText(language, readTimeout)})
                              : std::string(messages::Text(language, Message::TimeoutWithoutLimit));
    message += "\r\n";
    message += messages::Text(language, Message::TimeoutAdvice);
    return message;
}

}  // namespace

TTS3Error::TTS3Error(const TError& error, TLanguage language, bool closesConnection)
    : Exception(ErrorMessage(error, language), closesConnection), Error(error) {}

// Passes true whatever the cause, so a timeout always reports the connection closed.
TTimeoutError::TTimeoutError(TTimeoutCause cause, std::chrono::milliseconds readTimeout,
                             TLanguage language)
    : Exception(TimeoutMessage(readTimeout, language), true), Cause(cause) {}

}  // namespace kestrin
