// The commands that change nothing on the server: one whose reply was lost may be sent again
// on a new connection, since sending it twice does what sending it once does. Any other
// command, once its line went out without a reply, has an outcome nobody knows, and is never
// sent again by the library.
#pragma once

#include <span>
#include <string_view>

namespace kestrin {

// The list, sorted (for the documentation and the tests). A command is on it only when it
// neither changes the instance, a virtual server, a client, a channel, a permission or a file,
// nor marks anything as seen: "messageget" marks a message read and is not on it, nor are
// "use", "login" and "clientupdate", which change the session and are restored otherwise, nor
// "serversnapshotcreate" and "ftinitdownload", which start work on the server.
std::span<const std::string_view> ReadOnlyCommands() noexcept;

// Whether the command word is on the list; compared exactly, as the server takes its words.
bool ChangesNothing(std::string_view word) noexcept;

}  // namespace kestrin
