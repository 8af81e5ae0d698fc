// What the accessors of each thread show: that thread's own last exchange on one client. The
// keepalive and other threads send and read meanwhile without touching it.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "query/core/Reply.h"

namespace kestrin {

// One thread's last exchange. Only that thread reads or changes it.
class LastExchange {
  public:
    // A line went out; word is its first word.
    void Sent(std::string_view word);
    // Its reply came in complete; gives back the reply shown before, for its memory.
    std::shared_ptr<Reply> Received(std::shared_ptr<Reply> reply);
    // Its read failed after these bytes; the reply shown before stays.
    void Failed(std::string partial);

    const std::string& Command() const noexcept { return FCommand; }
    const std::shared_ptr<Reply>& Answer() const noexcept { return FReply; }
    // The bytes received for the reply so far, all of them once it is complete.
    const std::string& ReceiveBuffer() const;
    // The lines of the last complete reply, made the first time they are asked for.
    const std::vector<std::string>& ResponseLines() const;
    const std::string& DataLine() const;

  private:
    std::string FCommand;
    std::shared_ptr<Reply> FReply;
    std::string FPartial;
    bool FAwaiting = false;      // a line went out whose reply has not come in complete
    mutable std::string FBytes;  // the reply's bytes, copied the first time they are asked for
    mutable bool FBytesMade = true;
    mutable std::vector<std::string> FLines;
    mutable bool FLinesMade = true;
};

struct ExchangeTable;

class LastExchanges {
  public:
    LastExchanges();
    ~LastExchanges();
    LastExchanges(const LastExchanges&) = delete;
    LastExchanges& operator=(const LastExchanges&) = delete;

    // The calling thread's record, made on first use. It stays where it is until the thread
    // ends or the client goes, whatever other threads do.
    LastExchange& Mine() const;

  private:
    std::shared_ptr<ExchangeTable> FTable;
};

}  // namespace kestrin
