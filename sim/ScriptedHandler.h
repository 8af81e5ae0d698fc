// Byte-exact scripted answers for unit tests: "answer the next command with exactly this".
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "sim/QueryHandler.h"

namespace ts3sim {

// Answers each command with the next queued reply. Once the queue is empty it asks the
// function given to respondWith(), then the fallback handler, and otherwise answers
// «error id=256 msg=command\snot\sfound». Safe to fill from the test thread while the server
// is running.
class ScriptedHandler : public QueryHandler {
  public:
    explicit ScriptedHandler(std::shared_ptr<QueryHandler> fallback = nullptr);

    // Queues the reply for the next command that has none yet.
    ScriptedHandler& then(Reply reply);
    // Queues exactly these bytes.
    ScriptedHandler& thenBytes(std::string bytes);
    // Consulted when the queue is empty; returning nullopt passes the line on to the fallback.
    void respondWith(std::function<std::optional<Reply>(const std::string& line)> respond);
    // Queued replies not used yet.
    std::size_t pending() const;

    void connectionOpened(std::size_t connection) override;
    Reply handle(std::size_t connection, const std::string& line) override;
    void connectionClosed(std::size_t connection) override;
    std::optional<Reply> admit(std::size_t connection, const std::string& host) override;

  private:
    const std::shared_ptr<QueryHandler> fallback_;
    mutable std::mutex mutex_;
    std::deque<Reply> queue_;
    std::function<std::optional<Reply>(const std::string&)> respond_;
};

}  // namespace ts3sim
