// The client's messages in English, for callers that choose TLanguage::English.
#include "query/messages/Messages.h"

namespace kestrin::messages {

constexpr Catalogue English = text::MakeCatalogue<Message>({
    {Message::General,
     "The query could not be carried out.\r\nCommand: %s\r\nError text: %s\r\nError code: %d"},
    {Message::Permission,
     "The query could not be carried out because you lack the permission it needs.\r\n"
     "Command: %s\r\nError text: %s\r\nError code: %d\r\nMissing permission: %s"},
    {Message::TimeoutWithin, "The query was not answered within %s."},
    {Message::TimeoutWithoutLimit, "The query was not answered."},
    {Message::TimeoutAdvice,
     "Either the connection was lost, you were kicked for flooding, or the server was too "
     "slow.\r\nIf this happens while logging in, wait a few minutes and raise the server's "
     "“commands before flood”."},
    {Message::Seconds, "%s seconds"},
    {Message::OneSecond, "1 second"},
    {Message::Milliseconds, "%d milliseconds"},
    {Message::OneMillisecond, "1 millisecond"},
    {Message::DecimalSeparator, "."},
    {Message::ResolveFailed, "The host “%s” could not be resolved: %s"},
    {Message::NoAddressFound, "no address found"},
    {Message::NoHostName, "no host name given"},
    {Message::ConnectFailed, "The connection to “%s”, port %d, could not be made: %s"},
    {Message::TimedOut, "timed out"},
    {Message::WriteFailed, "The command “%s” could not be sent: %s"},
    {Message::WriteTimedOut, "the server took nothing for %s"},
    {Message::NotConnected,
     "The connection to the server is closed; the command “%s” was not sent."},
    {Message::MovedFrom, "This client was moved from and has no connection any more."},
    {Message::NotServerQuery,
     "The server “%s”, port %d, did not answer as ServerQuery; it sent first: “%s”."},
    {Message::SshHint,
     " This port speaks SSH; ServerQuery over SSH is another service. The ServerQuery port "
     "without SSH is usually 10011."},
    {Message::NotAWord,
     "The command “%s” was not sent: “%s” cannot stand as a name in a command line (allowed "
     "are the letters A–Z, digits and “_”)."},
    {Message::ReplyStillOwed,
     "The command “%s” was not sent: the reply to “%s”, sent without waiting, is still owed "
     "(ReceiveResponse reads it)."},
    {Message::UnaskedReply,
     "The server sent a reply that nothing asked for; the connection was closed and the "
     "command “%s” not sent."},
    {Message::UnaskedData,
     "While events were awaited, the server sent data that nothing asked for; the connection "
     "was closed."},
    {Message::ReplyAfterQuit,
     "After the reply to “quit” the server still sent data: its replies did not match the "
     "commands, so no result of this connection can be trusted; the connection was closed."},
    {Message::EventWaitEnded, "The connection to the server ended while events were awaited."},
    {Message::TooManyEvents,
     "More than %d events are waiting to be taken; the connection was closed."},
    {Message::ErrorLineWithoutId,
     "The reply to “%s” is unusable: its error line “%s” gives no valid error id, so whether "
     "the command was carried out cannot be told; the connection was closed."},
    {Message::ReplyTooLarge,
     "The reply to “%s” is larger than %d bytes; the connection was closed."},
    {Message::ReplyTooSlow,
     "The reply to “%s” was not complete after %s; the connection was closed."},
    {Message::OutOfMemory, "Not enough memory for the reply to “%s”; the connection was closed."},
    {Message::NoReply, "There is no reply of the server to check."},
    {Message::SystemRefused,
     "The system refused the client a resource (%s); the connection was closed."},
    {Message::LogCreateFailed, "The traffic log “%s” could not be created: %s"},
    {Message::LogNotAFile,
     "The traffic log “%s” is no regular file (a FIFO, a device, a folder?); a log is written to a "
     "file alone."},
    {Message::LogWriteFailed, "The traffic log could not be written: %s"},
    {Message::SshFailed, "The SSH connection to “%s”, port %d, could not be made: %s"},
    {Message::SshNoSocket, "no socket for SSH"},
    {Message::SshClosed, "the connection is closed"},
    {Message::HostKeyMismatch,
     "The server “%s”, port %d, showed the SSH key %s, but %s was expected; the connection was "
     "closed without sending anything."},
    {Message::HostKeyUnknown,
     "The SSH key of the server “%s”, port %d, is unknown: %s is not listed in “%s”. The "
     "connection was closed without sending anything."},
    {Message::HostKeyChanged,
     "The server “%s”, port %d, showed the SSH key %s, but “%s” lists another one for it; the "
     "connection was closed without sending anything."},
    {Message::HostKeyRevoked,
     "The server “%s”, port %d, showed the SSH key %s, which “%s” lists as revoked (@revoked); "
     "the connection was closed without sending anything."},
    {Message::HostKeyOnlyAuthority,
     "The server “%s”, port %d, showed the SSH key %s, which “%s” names only as a certificate "
     "authority (@cert-authority), not as the key of a server; the connection was closed "
     "without sending anything."},
    {Message::KnownHostsNotAFile, "“%s” is not a regular file. Nothing was sent."},
    {Message::KnownHostsTooLarge, "“%s” is larger than %d bytes. Nothing was sent."},
    {Message::KnownHostsReadFailed, "“%s” could not be read: %s. Nothing was sent."},
    {Message::HostKeyUnreadable,
     "The SSH key of the server “%s”, port %d, could not be checked: %s"},
    {Message::SshLoginRefused, "The server “%s”, port %d, refused the SSH login as “%s”."},
    {Message::SshSessionFailed,
     "The server “%s”, port %d, opened no ServerQuery session over SSH: %s"},
    {Message::SshNotBuilt, "ServerQuery over SSH is not part of this build."},
    {Message::SshLibraryMissing, "the SSH library cannot be loaded (%s)"},
    {Message::SshLibraryTooOld, "the SSH library %s is too old: version %s, %s or newer is needed"},
    {Message::SshOptionRefused, "the SSH library refuses the option %s (%s)"},
    {Message::WebReplyUnusable,
     "The reply to “%s” is no WebQuery reply: %s; the connection was closed."},
    {Message::WebNotJson, "it is not valid JSON (error at byte %d)"},
    {Message::WebNotUtf8, "it is not valid UTF-8 (from byte %d)"},
    {Message::WebNotObject, "it is not a JSON object"},
    {Message::WebBodyNotList, "“body” is not a list"},
    {Message::WebEntryNotObject, "an entry of “body” is not an object"},
    {Message::WebValueNotText, "the value of “%s” is not a string"},
    {Message::WebStatusMissing, "“status” is missing"},
    {Message::WebStatusNotObject, "“status” is not an object"},
    {Message::WebCodeMissing, "“status” names no “code”"},
    {Message::WebCodeNotNumber, "“code” is not a whole number of 0 or more"},
    {Message::WebMessageMissing, "“status” names no “message”"},
    {Message::WebPermIdNotNumber, "“failed_permid” is not a whole number"},
    {Message::WebTwice, "“%s” appears twice in it"},
    {Message::WebUnavailable,
     "The command “%s” was not sent: WebQuery (HTTP) does not offer it, %s."},
    {Message::WebNoLogin, "there the login is the API key of every request"},
    {Message::WebNoUse,
     "there the path of every request selects the virtual server (TKestrinTS3::Use)"},
    {Message::WebNoSession, "there is no session there that could end"},
    {Message::WebNoEvents, "there are no events there"},
    {Message::WebNoFileTransfer, "there is no file transfer there"},
    {Message::WebNoEventWait,
     "WebQuery (HTTP) has no events to wait for (no “servernotifyregister”)."},
    {Message::WebLineOpen,
     "The command “%s” was not sent: over WebQuery (HTTP) every command is a whole request, a "
     "line without its end cannot be sent."},
    {Message::WebKeyTwice,
     "The command “%s” was not sent: “%s” appears twice in one group, which JSON cannot "
     "express."},
    {Message::WebValueNotUtf8,
     "The command “%s” was not sent: the value of “%s” is not valid UTF-8."},
    {Message::WebConnectFailed, "The connection to “%s”, port %d, could not be made: %s"},
    {Message::WebTlsFailed,
     "The HTTPS connection to “%s”, port %d, was refused: %s; the API key was not sent."},
    {Message::WebCertMismatch,
     "The server “%s”, port %d, showed the certificate %s, %s was expected; the connection was"
     " closed without sending the API key."},
    {Message::WebCertUnreadable,
     "The certificate of the server “%s”, port %d, could not be read; the connection was "
     "closed without sending the API key."},
    {Message::WebRedirect,
     "The server redirected “%s” with HTTP %d to “%s”; it was not followed, the API key went "
     "nowhere else."},
    {Message::WebKeyRefused, "The server “%s”, port %d, refused the API key for “%s” (HTTP %d)%s."},
    {Message::WebHttpStatus, "The server answered “%s” with HTTP %d; the connection was closed."},
    {Message::WebNotHttp, "The reply to “%s” is not HTTP: %s; the connection was closed."},
    {Message::WebBadHost,
     "“%s” is no host name and no address (letters, digits, “.”, “-”, “_” and an IPv6 address in "
     "brackets are allowed); nothing was sent."},
    {Message::WebBadKey,
     "The API key is empty or holds characters that cannot stand in an HTTP header (visible "
     "ASCII characters without spaces are allowed)."},
    {Message::WebBadFingerprint,
     "“%s” is not the SHA-256 fingerprint of a certificate (expected: as “openssl x509 -noout "
     "-fingerprint -sha256” shows it, “sha256 Fingerprint=AB:CD:…”, or the 64 hex digits "
     "alone)."},
    {Message::WebCheckWithoutTls,
     "A certificate check (%s) was asked for, but the connection is plain HTTP, which has no "
     "certificate: the key would go out unprotected; nothing was sent. Use HTTPS."},
    {Message::WebNotBuilt, "ServerQuery over HTTP is not part of this build."},
    {Message::WebLibraryMissing, "the HTTP library cannot be loaded (%s)"},
    {Message::WebLibraryTooOld,
     "the HTTP library %s is too old: version %s, %s or newer is needed"},
    {Message::WebOptionRefused,
     "The HTTP library refuses the option %s (%s); the connection to “%s”, port %d, was closed "
     "before anything was sent."},
});

}  // namespace kestrin::messages
