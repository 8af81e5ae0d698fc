// The client's user-facing messages: keys, one catalogue per language (MessagesGerman.cpp,
// MessagesEnglish.cpp), and their lookup. "%s" inserts a text with its controls written
// out, "%d" a number already written in decimal.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <kestrin/KestrinTS3.h>
#include "text/Catalogue.h"
#include "text/Format.h"

namespace kestrin::messages {

enum class Message {
    // A refusal of the server (TTS3Error).
    General,
    Permission,
    // A reply that did not arrive (TTimeoutError): the first line, with a time or without one,
    // then the advice.
    TimeoutWithin,
    TimeoutWithoutLimit,
    TimeoutAdvice,
    // Lengths of time (see DurationText).
    Seconds,
    OneSecond,
    Milliseconds,
    OneMillisecond,
    DecimalSeparator,
    // Connecting and writing.
    ResolveFailed,
    NoAddressFound,
    NoHostName,
    ConnectFailed,
    TimedOut,
    WriteFailed,
    WriteTimedOut,
    NotConnected,
    MovedFrom,
    NotServerQuery,
    SshHint,
    // Commands and replies.
    NotAWord,
    ReplyStillOwed,
    UnaskedReply,
    UnaskedData,
    ReplyAfterQuit,
    EventWaitEnded,
    TooManyEvents,
    ErrorLineWithoutId,
    ReplyTooLarge,
    ReplyTooSlow,
    OutOfMemory,
    NoReply,
    SystemRefused,
    // The traffic log.
    LogCreateFailed,
    LogNotAFile,
    LogWriteFailed,
    // SSH. The fingerprint is the one the server offered, so that an admin can check it and
    // name it in the settings.
    SshFailed,
    SshNoSocket,
    SshClosed,
    HostKeyMismatch,
    HostKeyUnknown,
    HostKeyChanged,
    HostKeyRevoked,
    HostKeyOnlyAuthority,
    HostKeyUnreadable,
    // Reasons for HostKeyUnreadable when the known_hosts file itself is at fault; it is read
    // before connecting.
    KnownHostsNotAFile,
    KnownHostsTooLarge,
    KnownHostsReadFailed,
    SshLoginRefused,
    SshSessionFailed,
    SshNotBuilt,
    // Reason for SshFailed: libssh, loaded at the first SSH connection, is not there.
    SshLibraryMissing,
    SshLibraryTooOld,
    SshOptionRefused,
    // WebQuery (ServerQuery over HTTP): a reply that is not one, and why.
    WebReplyUnusable,
    WebNotJson,
    WebNotUtf8,
    WebNotObject,
    WebBodyNotList,
    WebEntryNotObject,
    WebValueNotText,
    WebStatusMissing,
    WebStatusNotObject,
    WebCodeMissing,
    WebCodeNotNumber,
    WebMessageMissing,
    WebPermIdNotNumber,
    WebTwice,
    // Commands WebQuery lacks, and requests that cannot be made.
    WebUnavailable,
    WebNoLogin,
    WebNoUse,
    WebNoSession,
    WebNoEvents,
    WebNoFileTransfer,
    WebNoEventWait,
    WebLineOpen,
    WebKeyTwice,
    WebValueNotUtf8,
    // The HTTP(S) connection. The key is never named; whether it left is.
    WebConnectFailed,
    WebTlsFailed,
    WebCertMismatch,
    WebCertUnreadable,
    WebRedirect,
    WebKeyRefused,
    WebHttpStatus,
    WebNotHttp,
    WebBadHost,
    WebBadKey,
    WebBadFingerprint,
    WebCheckWithoutTls,
    WebNotBuilt,
    // Reason for WebConnectFailed: libcurl, loaded at the first HTTP(S) connection, is not there.
    WebLibraryMissing,
    WebLibraryTooOld,
    WebOptionRefused,
    Count
};

using Catalogue = text::Catalogue<Message>;
extern const Catalogue German;
extern const Catalogue English;

std::string_view Text(TLanguage language, Message key);
// The text with its placeholders filled in order, each argument as VisibleText shows it.
std::string Format(TLanguage language, Message key, const std::vector<std::string>& args);

}  // namespace kestrin::messages
