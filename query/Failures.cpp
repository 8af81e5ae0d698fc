/*
 * Turns a failure into the exception the caller sees, with its text in the chosen language, and
 * decides whether the connection has to be closed. The overload of RaiseFailure for a caught
 * exception closes the connection first where needed, then makes a Failure of what it caught and
 * hands it to the other overload, which picks the exception class. The texts come from
 * ClosingMessage and ReasonText or are formatted on the spot. A new Kind has to be considered in
 * BreaksConnection, ClosingMessage and RaiseFailure alike, since each has a default that takes it
 * silently.
 */
#include "query/Failures.h"

#include <new>
#include <system_error>

#include "platform/SystemText.h"
#include "query/Connection.h"
#include "query/DurationText.h"
#include "query/Messages.h"
#include "query/OutcomeMark.h"
#include "query/ShownLine.h"

namespace kestrin {

namespace {

using messages::Message;
using Kind = Failure::Kind;
using Reason = Failure::Reason;

// The texts of a reason that differ between the libraries a connection loads.
struct LibraryTexts {
    // Formatted with the failure's Detail.
    Message Missing;
    // Formatted with Name, Found and Oldest, in this order.
    Message TooOld;
    // Formatted with Name and Detail.
    Message OptionRefused;
};

constexpr LibraryTexts SshTexts{Message::SshLibraryMissing, Message::SshLibraryTooOld,
                                Message::SshOptionRefused};
constexpr LibraryTexts WebTexts{Message::WebLibraryMissing, Message::WebLibraryTooOld,
                                Message::WebOptionRefused};

std::string TextOf(TLanguage language, Message key) {
    return std::string(messages::Text(language, key));
}

// The part of a message that says why. Only the three library reasons depend on library; the other
// texts are the same for SSH and WebQuery.
std::string ReasonText(const Failure& f, TLanguage language, const LibraryTexts& library) {
    switch (f.Why) {
        case Reason::TimedOut:
            return TextOf(language, Message::TimedOut);
        case Reason::NoAddressFound:
            return TextOf(language, Message::NoAddressFound);
        case Reason::NoHostName:
            return TextOf(language, Message::NoHostName);
        case Reason::NoSocket:
            return TextOf(language, Message::SshNoSocket);
        case Reason::Closed:
            return TextOf(language, Message::SshClosed);
        case Reason::LibraryMissing:
            return messages::Format(language, library.Missing, {f.Detail});
        case Reason::LibraryTooOld:
            return messages::Format(language, library.TooOld, {f.Name, f.Found, f.Oldest});
        case Reason::OptionRefused:
            return messages::Format(language, library.OptionRefused, {f.Name, f.Detail});
        case Reason::WriteTimedOut:
            return messages::Format(language, Message::WriteTimedOut,
                                    {DurationText(language, f.Time)});
        case Reason::NotAFile:
            return messages::Format(language, Message::KnownHostsNotAFile, {f.Path});
        case Reason::FileTooLarge:
            return messages::Format(language, Message::KnownHostsTooLarge,
                                    {f.Path, std::to_string(f.Limit)});
        case Reason::ReadFailed:
            return messages::Format(language, Message::KnownHostsReadFailed, {f.Path, f.Detail});
        // These have no text of their own: Detail is returned as it stands, in whatever language
        // it came.
        case Reason::Detail:
        case Reason::None:
            break;
    }
    return f.Detail;
}

TTimeoutCause CauseOf(StreamEnd cause) noexcept {
    switch (cause) {
        case StreamEnd::TimedOut:
            return TTimeoutCause::TimedOut;
        case StreamEnd::Closed:
            return TTimeoutCause::PeerClosed;
        case StreamEnd::Failed:
            return TTimeoutCause::SocketError;
    }
    // Reached only by a value outside the enumerators above. Without a default label, a compiler
    // can warn when a new StreamEnd is not handled.
    return TTimeoutCause::Other;
}

// A message about the server at host and port, with more after them.
std::string AtServer(const Failure& f, TLanguage language, Message key,
                     std::vector<std::string> more) {
    // Host and port come first, so a text used with this function takes them as its first two
    // values and those of more from the third on.
    std::vector<std::string> values{f.Host, std::to_string(f.Port)};
    values.insert(values.end(), more.begin(), more.end());
    return messages::Format(language, key, values);
}

std::string GreetingRefusal(const Failure& f, TLanguage language) {
    std::string message = AtServer(f, language, Message::NotServerQuery, {ShownLine(f.Line)});
    // An SSH server opens with an identification that starts with "SSH-", so the hint is added
    // when the peer turns out to be one. The test needs the raw line, not the form made for
    // showing.
    if (f.Line.starts_with("SSH-")) message += messages::Text(language, Message::SshHint);
    return message;
}

// The message of a failure that closes the connection whatever it is (its class says so).
std::string ClosingMessage(const Failure& f, TLanguage language) {
    // A lambda, so that the reason is built only for the kinds that use it. It takes the SSH
    // texts; WebConnectFailed calls ReasonText itself to get the WebQuery ones.
    const auto reason = [&] { return ReasonText(f, language, SshTexts); };
    switch (f.What) {
        case Kind::TooLarge:
            return messages::Format(language, Message::ReplyTooLarge,
                                    {f.Word, std::to_string(f.Limit)});
        case Kind::TooSlow:
            return messages::Format(language, Message::ReplyTooSlow,
                                    {f.Word, DurationText(language, f.Time)});
        case Kind::TooManyEvents:
            return messages::Format(language, Message::TooManyEvents, {std::to_string(f.Limit)});
        case Kind::UnaskedReply:
            return messages::Format(language, Message::UnaskedReply, {f.Word});
        case Kind::GreetingRefused:
            return GreetingRefusal(f, language);
        case Kind::ErrorLineWithoutId:
            return messages::Format(language, Message::ErrorLineWithoutId,
                                    {f.Word, ShownLine(f.Line)});
        case Kind::ResolveFailed:
            return messages::Format(language, Message::ResolveFailed, {f.Host, reason()});
        case Kind::ConnectFailed:
            return AtServer(f, language, Message::ConnectFailed, {reason()});
        case Kind::NotConnected:
            return messages::Format(language, Message::NotConnected, {f.Word});
        case Kind::WriteFailed:
            return messages::Format(language, Message::WriteFailed, {f.Word, reason()});
        case Kind::ProtocolNotBuilt:
            // Any name other than "ssh" gets the WebQuery text.
            return TextOf(language, f.Name == "ssh" ? Message::SshNotBuilt : Message::WebNotBuilt);
        case Kind::SshFailed:
            return AtServer(f, language, Message::SshFailed, {reason()});
        case Kind::WebConnectFailed:
            return AtServer(f, language, Message::WebConnectFailed,
                            {ReasonText(f, language, WebTexts)});
        case Kind::SshSessionFailed:
            return AtServer(f, language, Message::SshSessionFailed, {reason()});
        case Kind::SshLoginRefused:
            return AtServer(f, language, Message::SshLoginRefused, {f.Name});
        case Kind::HostKeyUnreadable:
            return AtServer(f, language, Message::HostKeyUnreadable, {reason()});
        case Kind::HostKeyMismatch:
            return AtServer(f, language, Message::HostKeyMismatch, {f.Fingerprint, f.Expected});
        case Kind::HostKeyRevoked:
            return AtServer(f, language, Message::HostKeyRevoked, {f.Fingerprint, f.Path});
        case Kind::HostKeyOnlyAuthority:
            return AtServer(f, language, Message::HostKeyOnlyAuthority, {f.Fingerprint, f.Path});
        case Kind::HostKeyChanged:
            return AtServer(f, language, Message::HostKeyChanged, {f.Fingerprint, f.Path});
        case Kind::HostKeyUnknown:
            return AtServer(f, language, Message::HostKeyUnknown, {f.Fingerprint, f.Path});
        case Kind::ReplyAfterQuit:
            return TextOf(language, Message::ReplyAfterQuit);
        case Kind::EventWaitEnded:
            return TextOf(language, Message::EventWaitEnded);
        case Kind::UnaskedData:
            return TextOf(language, Message::UnaskedData);
        case Kind::OutOfMemory:
            return messages::Format(language, Message::OutOfMemory, {f.Word});
        case Kind::SystemRefused:
            return messages::Format(language, Message::SystemRefused, {f.Detail});
        // The kinds that end here get an empty message. RaiseFailure formats the texts of those it
        // lists by itself, but a kind listed in neither place would be raised as a TNetworkError
        // without text.
        default:
            break;
    }
    return {};
}

// A template, so that the exception is thrown as its own class and not cut down to a base. Being
// noreturn, it lets the cases of RaiseFailure do without a break.
template <class Error>
[[noreturn]] void Raise(Error error, const Failure& failure) {
    // Has to come before the throw, which copies the exception.
    if (failure.OutcomeUnknown) OutcomeMark::Set(error);
    throw error;
}

}  // namespace

// Whether the connection can no longer be used after this failure. CloseIfBroken acts on the
// answer.
bool BreaksConnection(const Failure& failure) noexcept {
    switch (failure.What) {
        case Kind::LogNotAFile:
        case Kind::LogCreateFailed:
        case Kind::LogWriteFailed:
        case Kind::NotAWord:
        case Kind::ReplyStillOwed:
        case Kind::NoReply:
        case Kind::Refused:
        case Kind::WebNoEventWait:
            // The kinds above do not break the connection by themselves, so the flag in the record
            // decides.
            return failure.ClosesConnection;
        default:
            // A kind not listed above counts as breaking: closing once too often costs a
            // reconnect, while staying open could pair a later command with the wrong reply.
            return true;
    }
}

// Never returns: each case throws, and what no case takes is thrown after the switch.
void RaiseFailure(const Failure& f, TLanguage language) {
    // Passed only to the classes that can leave the connection open. The others are built without
    // it, as their class already says that it is closed.
    const bool closes = f.ClosesConnection;
    switch (f.What) {
        case Kind::Ended:
            Raise(TTimeoutError(CauseOf(f.Cause), f.Time, language), f);
        case Kind::TooLarge:
        case Kind::TooSlow:
        case Kind::TooManyEvents:
            Raise(TReplyLimitError(ClosingMessage(f, language)), f);
        case Kind::ErrorLineWithoutId:
        case Kind::ReplyAfterQuit:
            Raise(TProtocolError(ClosingMessage(f, language)), f);
        case Kind::SshLoginRefused:
            Raise(TLoginError(ClosingMessage(f, language)), f);
        case Kind::OutOfMemory:
            Raise(TOutOfMemoryError(ClosingMessage(f, language)), f);
        case Kind::LogNotAFile:
            Raise(TFileError(messages::Format(language, Message::LogNotAFile, {f.Path}), closes),
                  f);
        case Kind::LogCreateFailed:
            Raise(
                TFileError(messages::Format(language, Message::LogCreateFailed, {f.Path, f.Detail}),
                           closes),
                f);
        case Kind::LogWriteFailed:
            Raise(
                TFileError(messages::Format(language, Message::LogWriteFailed, {f.Detail}), closes),
                f);
        case Kind::NotAWord:
            Raise(TCommandError(messages::Format(language, Message::NotAWord, {f.Word, f.Part}),
                                closes),
                  f);
        case Kind::ReplyStillOwed:
            Raise(
                TCommandError(messages::Format(language, Message::ReplyStillOwed, {f.Word, f.Part}),
                              closes),
                f);
        case Kind::WebNoEventWait:
            Raise(TCommandError(TextOf(language, Message::WebNoEventWait), closes), f);
        case Kind::NoReply:
            Raise(TListIndexError(TextOf(language, Message::NoReply), closes), f);
        case Kind::Refused:
            // The server's own error record goes along whole, so the caller can examine its number
            // and permission.
            Raise(TTS3Error(f.Refusal, language, closes), f);
        default:
            break;
    }
    // What is left is a network failure: resolving, connecting, writing, host keys, a system
    // refusal and the like.
    Raise(TNetworkError(ClosingMessage(f, language)), f);
}

// Rethrowing is the way to learn the type behind an exception_ptr, so failure must not be null.
// Nothing leaves this function, which is noexcept: the last handler swallows what the first two do
// not take.
void CloseIfBroken(std::exception_ptr failure, Connection& connection) noexcept {
    try {
        std::rethrow_exception(failure);
    } catch (const FailureCarrier& carried) {
        // Returning here leaves the connection open for the next command.
        if (!BreaksConnection(carried.Value)) return;
    } catch (const Exception& e) {
        // An exception already in its final class answers for itself.
        if (!e.ClosesConnection()) return;
    } catch (...) {
    }
    // Also reached by foreign exceptions such as std::bad_alloc: they may have stopped an exchange
    // halfway, so its reply could still be on the way.
    connection.Close();
}

void RaiseFailure(std::exception_ptr failure, Connection& connection, TLanguage language) {
    // Must come before Connected() is asked, so that closed covers both a close made here and one
    // made earlier.
    CloseIfBroken(failure, connection);
    const bool closed = !connection.Connected();
    try {
        // An exception that no handler below matches leaves as it came, with its class and text
        // unchanged. The handlers themselves end in a throw.
        std::rethrow_exception(failure);
    } catch (const FailureCarrier& carried) {
        // A copy, because the carried record is const and its flag may have to change.
        Failure value = carried.Value;
        // The same failure, saying that the connection is closed: an operation closed it on its
        // way out (a refused "quit"), or found it closed (a line that cannot be made, on a
        // closed connection). The caller must not take the client for one that can go on.
        value.ClosesConnection = value.ClosesConnection || closed;
        RaiseFailure(value, language);
    } catch (const std::bad_alloc&) {
        Failure value = FailureOf(Kind::OutOfMemory);
        // std::bad_alloc tells nothing about the command, so the connection supplies the word for
        // the message.
        value.Word = connection.Word();
        RaiseFailure(value, language);
    } catch (const std::system_error& e) {
        Failure value = FailureOf(Kind::SystemRefused);
        // The standard promises no encoding for what(), so its text is converted before it becomes
        // part of a message.
        value.Detail = platform::SystemTextToUtf8(e.what());
        // SystemRefused has no case of its own in the other overload, so the caller gets a
        // TNetworkError.
        RaiseFailure(value, language);
    }
}

}  // namespace kestrin
