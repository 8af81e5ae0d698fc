// The yardstick for the WebQuery connection: the least a program does to fetch a server list
// with the same HTTP library and JSON parser, libcurl's easy interface and nlohmann/json's
// SAX reader, on one kept-alive connection. No deadlines, no checks of shape worth the name.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <kestrin/KestrinTS3.h>

namespace kestrin::bench {

class WebHandClient {
  public:
    explicit WebHandClient(std::uint16_t port, std::string key = "benchkey");
    ~WebHandClient();
    WebHandClient(const WebHandClient&) = delete;
    WebHandClient& operator=(const WebHandClient&) = delete;

    // GET /serverlist with the key, the body read into the ten arrays of a plain list.
    TServerListResponse ServerList();
    // POST path with the JSON body; the reply's status code (0: success).
    int64_t Post(const std::string& path, const std::string& body);

  private:
    struct Impl;
    std::unique_ptr<Impl> FImpl;
};

// The whole HTTP response to a "serverlist": status line, headers with the body's length, and
// the JSON body of MakeServerListJson(records).
std::string MakeServerListHttpResponse(std::size_t records);

}  // namespace kestrin::bench
