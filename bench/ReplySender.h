// A loopback server that answers every command line with the same prepared bytes, so that a
// benchmark measures the reading side and not the server.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

namespace kestrin::bench {

class ReplySender {
  public:
    // Listens on 127.0.0.1 at an ephemeral port; `reply` must outlive the sender. Serves one
    // connection at a time, each until its peer closes, greeting it with «TS3» LF CR first
    // (or `greeting`), and answering every request, which ends at LF (or at `requestEnd`:
    // "\r\n\r\n" for HTTP requests without a body).
    explicit ReplySender(std::string_view reply, std::string_view greeting = "TS3\n\r",
                         std::string_view requestEnd = "\n");
    ~ReplySender();
    ReplySender(const ReplySender&) = delete;
    ReplySender& operator=(const ReplySender&) = delete;

    std::uint16_t Port() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> FImpl;
};

}  // namespace kestrin::bench
