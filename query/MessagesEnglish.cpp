// The client's messages in English, for callers that choose TLanguage::English.
#include "query/Messages.h"

namespace kestrin::messages {

// Pairs each Message with its English text in a catalogue built at compile time, so nothing is set
// up at run time. The marks %s and %d stand for values put in later; their kind and order within a
// text belong to its meaning, so a rewording must keep both. Some entries are whole sentences,
// others lower-case pieces without a full stop that fit into a sentence's %s: “1 second” set into
// TimeoutWithin reads “The query was not answered within 1 second.” SshHint begins with a blank
// because it continues a text before it.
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
});

}  // namespace kestrin::messages
