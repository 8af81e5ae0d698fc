// The yardstick for the client library: the least a program has to do to fetch a server list
// over the same kind of socket. No framing beyond finding the closing ok line, no decoding, no
// error handling worth the name.
#pragma once

#include <asio.hpp>
#include <cstdint>
#include <string>
#include <string_view>

#include <kestrin/KestrinTS3.h>

namespace kestrin::bench {

class HandClient {
  public:
    // Connects and reads the greeting line.
    explicit HandClient(std::uint16_t port);

    // Sends «serverlist», reads up to the ok line and parses the ten keys of every record.
    TServerListResponse ServerList();

    // Sends `command` as it is (line end included) and returns the raw reply up to its ok line,
    // valid until the next call. Waits for that ok line whatever else comes.
    std::string_view Fetch(std::string_view command);

  private:
    asio::io_context FIo;
    asio::ip::tcp::socket FSocket{FIo};
    std::string FReply;
};

}  // namespace kestrin::bench
