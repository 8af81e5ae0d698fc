/*
 * Turns a failure into a thrown exception: its kind picks the message and the exception class, its
 * reason fills in the cause, and the language selects the texts. The overload that takes an
 * exception_ptr first closes the connection when the failure broke it, then unwraps the carried
 * value, or makes one for bad_alloc and system_error, and passes it to the overload that takes a
 * Failure. A kind or reason without a case of its own falls to the defaults: an empty text, the
 * bare Detail, or a TNetworkError.
 */
#include "query/session/Failures.h"

#include <new>
#include <system_error>

#include "platform/SystemText.h"
#include "query/messages/DurationText.h"
#include "query/messages/Messages.h"
#include "query/messages/ShownLine.h"
#include "query/session/Connection.h"
#include "query/session/OutcomeMark.h"

namespace kestrin {

namespace {

using messages::Message;
using Kind = Failure::Kind;
using Reason = Failure::Reason;

// The texts of a reason that differ between the libraries a connection loads.
struct LibraryTexts {
    Message Missing;
    Message TooOld;
};

constexpr LibraryTexts SshTexts{Message::SshLibraryMissing, Message::SshLibraryTooOld};
constexpr LibraryTexts WebTexts{Message::WebLibraryMissing, Message::WebLibraryTooOld};

// The reasons that are a text of their own, without arguments.
struct PlainReason {
    Reason Why;
    Message Key;
};

// ReasonText searches this table before its switch, so a reason listed here never reaches a case
// there. A text with places to fill belongs in the switch, because the table passes no arguments.
constexpr PlainReason PlainReasons[] = {
    {Reason::TimedOut, Message::TimedOut},
    {Reason::NoAddressFound, Message::NoAddressFound},
    {Reason::NoHostName, Message::NoHostName},
    {Reason::NoSocket, Message::SshNoSocket},
    {Reason::Closed, Message::SshClosed},
    {Reason::WebNotObject, Message::WebNotObject},
    {Reason::WebBodyNotList, Message::WebBodyNotList},
    {Reason::WebEntryNotObject, Message::WebEntryNotObject},
    {Reason::WebStatusMissing, Message::WebStatusMissing},
    {Reason::WebStatusNotObject, Message::WebStatusNotObject},
    {Reason::WebCodeMissing, Message::WebCodeMissing},
    {Reason::WebCodeNotNumber, Message::WebCodeNotNumber},
    {Reason::WebMessageMissing, Message::WebMessageMissing},
    {Reason::WebPermIdNotNumber, Message::WebPermIdNotNumber},
    {Reason::WebNoLogin, Message::WebNoLogin},
    {Reason::WebNoUse, Message::WebNoUse},
    {Reason::WebNoSession, Message::WebNoSession},
    {Reason::WebNoEvents, Message::WebNoEvents},
    {Reason::WebNoFileTransfer, Message::WebNoFileTransfer},
};

std::string TextOf(TLanguage language, Message key) {
    return std::string(messages::Text(language, key));
}

// The library argument matters to LibraryMissing and LibraryTooOld alone; the other reasons read
// the same whichever set of texts is given.
std::string ReasonText(const Failure& f, TLanguage language, const LibraryTexts& library) {
    for (const PlainReason& plain : PlainReasons) {
        if (plain.Why == f.Why) return TextOf(language, plain.Key);
    }
    switch (f.Why) {
        case Reason::LibraryMissing:
            return messages::Format(language, library.Missing, {f.Detail});
        case Reason::LibraryTooOld:
            return messages::Format(language, library.TooOld, {f.Name, f.Found, f.Oldest});
        case Reason::OptionRefused:
            return messages::Format(language, Message::SshOptionRefused, {f.Name, f.Detail});
        case Reason::WriteTimedOut:
            return messages::Format(language, Message::WriteTimedOut,
                                    {DurationText(language, f.Time)});
        case Reason::NotAFile:
            return messages::Format(language, Message::KnownHostsNotAFile, {f.Path});
        case Reason::FileTooLarge:
            // Limit is a shared number field: here it fills the file size text, in ReplyTooLarge
            // the reply's, and in the web texts whatever number that kind or reason carries. Its
            // meaning therefore depends on What and Why.
            return messages::Format(language, Message::KnownHostsTooLarge,
                                    {f.Path, std::to_string(f.Limit)});
        case Reason::ReadFailed:
            return messages::Format(language, Message::KnownHostsReadFailed, {f.Path, f.Detail});
        case Reason::WebNotJson:
            return messages::Format(language, Message::WebNotJson, {std::to_string(f.Limit)});
        case Reason::WebNotUtf8:
            return messages::Format(language, Message::WebNotUtf8, {std::to_string(f.Limit)});
        case Reason::WebValueNotText:
            return messages::Format(language, Message::WebValueNotText, {f.Name});
        case Reason::WebTwice:
            return messages::Format(language, Message::WebTwice, {f.Name});
        default:
            break;
    }
    // Reached by Reason::Detail and by a reason that has neither a table entry nor a case. Detail
    // is returned without a text around it and is not translated; an empty Detail gives an empty
    // reason.
    return f.Detail;
}

TTimeoutCause CauseOf(StreamEnd cause) noexcept {
    // Without a default label, a compiler that warns about unhandled enumerators can point out a
    // new StreamEnd value. Until it gets a case, such a value is reported as Other.
    switch (cause) {
        case StreamEnd::TimedOut:
            return TTimeoutCause::TimedOut;
        case StreamEnd::Closed:
            return TTimeoutCause::PeerClosed;
        case StreamEnd::Failed:
            return TTimeoutCause::SocketError;
    }
    return TTimeoutCause::Other;
}

// A message about the server at host and port, with more after them.
std::string AtServer(const Failure& f, TLanguage language, Message key,
                     std::vector<std::string> more) {
    // Host and port take the first two places of the text and the values in more take the
    // following ones, in order. For SshLoginRefused that makes host, port, then Name, so a text
    // used with this helper has to number its places that way.
    std::vector<std::string> values{f.Host, std::to_string(f.Port)};
    values.insert(values.end(), more.begin(), more.end());
    return messages::Format(language, key, values);
}

std::string GreetingRefusal(const Failure& f, TLanguage language) {
    std::string message = AtServer(f, language, Message::NotServerQuery, {ShownLine(f.Line)});
    // An SSH server opens with an identification line that starts with "SSH-", so such a greeting
    // shows that raw TCP reached an SSH port. The test is on the start of the line and on case:
    // "SSH-2.0-x" gets the hint, "ssh-2.0-x" does not.
    if (f.Line.starts_with("SSH-")) message += messages::Text(language, Message::SshHint);
    return message;
}

// The message of every kind but a timeout and a refusal, whose classes make their own.
std::string MessageOf(const Failure& f, TLanguage language) {
    // Runs only in the cases that call it, and always with the SSH texts. WebConnectFailed and
    // WebUnavailable call ReasonText with WebTexts themselves; using this shortcut there would
    // name the wrong library.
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
            // Only the host is named, since looking up a name does not involve the port; AtServer
            // would add it.
            return messages::Format(language, Message::ResolveFailed, {f.Host, reason()});
        case Kind::ConnectFailed:
            return AtServer(f, language, Message::ConnectFailed, {reason()});
        case Kind::NotConnected:
            return messages::Format(language, Message::NotConnected, {f.Word});
        case Kind::MovedFrom:
            return TextOf(language, Message::MovedFrom);
        case Kind::WriteFailed:
            return messages::Format(language, Message::WriteFailed, {f.Word, reason()});
        case Kind::SshNotBuilt:
            return TextOf(language, Message::SshNotBuilt);
        case Kind::WebNotBuilt:
            return TextOf(language, Message::WebNotBuilt);
        case Kind::SshFailed:
            return AtServer(f, language, Message::SshFailed, {reason()});
        case Kind::WebConnectFailed:
            return AtServer(f, language, Message::WebConnectFailed,
                            {ReasonText(f, language, WebTexts)});
        case Kind::WebTlsFailed:
            // Detail goes in directly and Why is not looked at, unlike in the cases that call
            // reason(). A failure of this kind must therefore bring its text in Detail.
            return AtServer(f, language, Message::WebTlsFailed, {f.Detail});
        case Kind::WebCertMismatch:
            return AtServer(f, language, Message::WebCertMismatch, {f.Fingerprint, f.Expected});
        case Kind::WebCertUnreadable:
            return AtServer(f, language, Message::WebCertUnreadable, {});
        case Kind::WebOptionRefused:
            // Does not use AtServer, because this text takes the host and port after the option's
            // name and detail rather than first.
            return messages::Format(language, Message::WebOptionRefused,
                                    {f.Name, f.Detail, f.Host, std::to_string(f.Port)});
        case Kind::WebKeyRefused:
            // The last place holds the peer's own words and is filled only when Why is Detail: a
            // Line of "x" becomes ": x". Otherwise it is empty, so no stray colon is left in the
            // message.
            return AtServer(f, language, Message::WebKeyRefused,
                            {f.Word, std::to_string(f.Limit),
                             f.Why == Reason::Detail ? ": " + f.Line : std::string()});
        case Kind::WebRedirect:
            return messages::Format(language, Message::WebRedirect,
                                    {f.Word, std::to_string(f.Limit), f.Line});
        case Kind::WebHttpStatus:
            return messages::Format(language, Message::WebHttpStatus,
                                    {f.Word, std::to_string(f.Limit)});
        case Kind::WebNotHttp:
            return messages::Format(language, Message::WebNotHttp, {f.Word, f.Detail});
        case Kind::WebReplyUnusable:
            return messages::Format(language, Message::WebReplyUnusable, {f.Word, reason()});
        case Kind::WebBadHost:
            return messages::Format(language, Message::WebBadHost, {f.Host});
        case Kind::WebBadKey:
            return TextOf(language, Message::WebBadKey);
        case Kind::WebBadFingerprint:
            return messages::Format(language, Message::WebBadFingerprint, {f.Expected});
        case Kind::WebCheckWithoutTls:
            return messages::Format(language, Message::WebCheckWithoutTls, {f.Name});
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
        case Kind::LogNotAFile:
            return messages::Format(language, Message::LogNotAFile, {f.Path});
        case Kind::LogCreateFailed:
            return messages::Format(language, Message::LogCreateFailed, {f.Path, f.Detail});
        case Kind::LogWriteFailed:
            return messages::Format(language, Message::LogWriteFailed, {f.Detail});
        case Kind::NotAWord:
            return messages::Format(language, Message::NotAWord, {f.Word, f.Part});
        case Kind::ReplyStillOwed:
            return messages::Format(language, Message::ReplyStillOwed, {f.Word, f.Part});
        case Kind::NoReply:
            return TextOf(language, Message::NoReply);
        case Kind::WebNoEventWait:
            return TextOf(language, Message::WebNoEventWait);
        case Kind::WebUnavailable:
            return messages::Format(language, Message::WebUnavailable,
                                    {f.Word, ReasonText(f, language, WebTexts)});
        case Kind::WebLineOpen:
            return messages::Format(language, Message::WebLineOpen, {f.Word});
        case Kind::WebKeyTwice:
            return messages::Format(language, Message::WebKeyTwice, {f.Word, f.Part});
        case Kind::WebValueNotUtf8:
            return messages::Format(language, Message::WebValueNotUtf8, {f.Word, f.Part});
        case Kind::SystemRefused:
            return messages::Format(language, Message::SystemRefused, {f.Detail});
        default:
            break;
    }
    // Ended and Refused have no case above because RaiseFailure throws them before it asks for a
    // message. Any other kind that lacks a case ends here with an empty text.
    return {};
}

// Error is deduced as the concrete class, so the throw keeps that class; a parameter of the base
// type would slice it and callers could no longer catch it by its own name.
template <class Error>
[[noreturn]] void Raise(Error error, const Failure& failure) {
    // The mark must be on the object before the throw, because the exception that callers catch is
    // made from error at that point.
    if (failure.OutcomeUnknown) OutcomeMark::Set(error);
    throw error;
}

}  // namespace

void RaiseFailure(const Failure& f, TLanguage language) {
    // Goes only to the classes that can report either state: TTS3Error, TFileError, TCommandError
    // and TListIndexError. The other exceptions are built without it, so setting ClosesConnection
    // on their failures changes nothing in what is thrown.
    const bool closes = f.ClosesConnection;
    // These two leave before MessageOf is called. Raise does not return, so neither their cases
    // nor those of the second switch need a break, and no case can run on into the next group.
    switch (f.What) {
        case Kind::Ended:
            Raise(TTimeoutError(CauseOf(f.Cause), f.Time, language), f);
        case Kind::Refused:
            Raise(TTS3Error(f.Refusal, language, closes), f);
        default:
            break;
    }
    std::string message = MessageOf(f, language);
    switch (f.What) {
        case Kind::TooLarge:
        case Kind::TooSlow:
        case Kind::TooManyEvents:
            Raise(TReplyLimitError(std::move(message)), f);
        case Kind::ErrorLineWithoutId:
        case Kind::ReplyAfterQuit:
        case Kind::WebHttpStatus:
        case Kind::WebNotHttp:
        case Kind::WebReplyUnusable:
            Raise(TProtocolError(std::move(message)), f);
        case Kind::SshLoginRefused:
        case Kind::WebKeyRefused:
            Raise(TLoginError(std::move(message)), f);
        case Kind::OutOfMemory:
            Raise(TOutOfMemoryError(std::move(message)), f);
        case Kind::LogNotAFile:
        case Kind::LogCreateFailed:
        case Kind::LogWriteFailed:
            Raise(TFileError(std::move(message), closes), f);
        case Kind::NotAWord:
        case Kind::ReplyStillOwed:
        case Kind::WebNoEventWait:
        case Kind::WebUnavailable:
        case Kind::WebLineOpen:
        case Kind::WebKeyTwice:
        case Kind::WebValueNotUtf8:
            Raise(TCommandError(std::move(message), closes), f);
        case Kind::NoReply:
            Raise(TListIndexError(std::move(message), closes), f);
        default:
            break;
    }
    // The class for every kind not listed above, from ConnectFailed and HostKeyChanged to
    // NotConnected, MovedFrom and SystemRefused. A new kind also lands here unless it is added to
    // a group.
    Raise(TNetworkError(std::move(message)), f);
}

// Rethrowing is how the type behind an exception_ptr is found, so failure must not be null. What
// is rethrown is caught again here and the caller's pointer still holds it, which lets
// RaiseFailure rethrow it a second time.
void CloseIfBroken(std::exception_ptr failure, Connection& connection) noexcept {
    try {
        std::rethrow_exception(failure);
    } catch (const FailureCarrier& carried) {
        // The only way out that leaves the connection open. Every other exception type falls
        // through the empty handler below to Close.
        if (!BreaksConnection(carried.Value)) return;
    } catch (...) {
    }
    connection.Close();
}

void RaiseFailure(std::exception_ptr failure, Connection& connection, TLanguage language) {
    // Has to come before Connected is asked, so that closed covers a close made just now as well
    // as one made earlier during the operation.
    CloseIfBroken(failure, connection);
    const bool closed = !connection.Connected();
    try {
        std::rethrow_exception(failure);
    } catch (const FailureCarrier& carried) {
        // The carrier is caught as const, so the change to ClosesConnection is made on a copy.
        Failure value = carried.Value;
        // The same failure, saying that the connection is closed: an operation closed it on its
        // way out (a refused "quit"), or found it closed (a line that cannot be made, on a
        // closed connection). The caller must not take the client for one that can go on.
        value.ClosesConnection = value.ClosesConnection || closed;
        RaiseFailure(value, language);
    } catch (const std::bad_alloc&) {
        // Neither bad_alloc nor system_error arrives in a FailureCarrier, so CloseIfBroken has
        // already closed the connection for both. The exception itself says nothing of the
        // command, so the word comes from the last line sent.
        Failure value = FailureOf(Kind::OutOfMemory);
        value.Word = connection.Word();
        RaiseFailure(value, language);
    } catch (const std::system_error& e) {
        Failure value = FailureOf(Kind::SystemRefused);
        // The text of what() can be in the system's own encoding, so it is converted before it
        // becomes part of a message.
        value.Detail = platform::SystemTextToUtf8(e.what());
        RaiseFailure(value, language);
    }
}

}  // namespace kestrin
