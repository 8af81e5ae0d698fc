/*
 * Answers a command line from the first source that has something: the queue of scripted replies,
 * then the function set by respondWith(), then the fallback handler, and error 256 when there is
 * none. A line answered by the queue or the function does not reach the fallback, though
 * connection events do. mutex_ guards the queue and the function, so replies can be added from one
 * thread while another calls handle().
 */
#include "sim/ScriptedHandler.h"

#include <utility>

namespace ts3sim {

namespace {

// Drops the connection number, so one function serves all connections; an empty one throws
// std::bad_function_call at the first line.
class FunctionHandler : public QueryHandler {
  public:
    explicit FunctionHandler(std::function<Reply(const std::string&)> answer)
        : answer_(std::move(answer)) {}
    Reply handle(std::size_t, const std::string& line) override { return answer_(line); }

  private:
    std::function<Reply(const std::string&)> answer_;
};

}  // namespace

std::shared_ptr<QueryHandler> makeHandler(std::function<Reply(const std::string& line)> answer) {
    return std::make_shared<FunctionHandler>(std::move(answer));
}

ScriptedHandler::ScriptedHandler(std::shared_ptr<QueryHandler> fallback)
    : fallback_(std::move(fallback)) {}

// Replies are used once each, in the order added, whichever connection asks.
ScriptedHandler& ScriptedHandler::then(Reply reply) {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(reply));
    return *this;
}

ScriptedHandler& ScriptedHandler::thenBytes(std::string bytes) {
    return then(Reply::raw(std::move(bytes)));
}

void ScriptedHandler::respondWith(
    std::function<std::optional<Reply>(const std::string& line)> respond) {
    std::lock_guard lock(mutex_);
    respond_ = std::move(respond);
}

std::size_t ScriptedHandler::pending() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
}

void ScriptedHandler::connectionOpened(std::size_t connection) {
    if (fallback_) fallback_->connectionOpened(connection);
}

Reply ScriptedHandler::handle(std::size_t connection, const std::string& line) {
    std::function<std::optional<Reply>(const std::string&)> respond;
    {
        std::lock_guard lock(mutex_);
        if (!queue_.empty()) {
            Reply reply = std::move(queue_.front());
            queue_.pop_front();
            return reply;
        }
        // Copied under the lock but called after its release, so the function may itself call
        // then() or respondWith().
        respond = respond_;
    }
    if (respond)
        if (auto reply = respond(line)) return std::move(*reply);
    if (fallback_) return fallback_->handle(connection, line);
    return Reply::error(256, "command not found");
}

std::optional<Reply> ScriptedHandler::admit(std::size_t connection, const std::string& host) {
    if (fallback_) return fallback_->admit(connection, host);
    return std::nullopt;
}

void ScriptedHandler::connectionClosed(std::size_t connection) {
    if (fallback_) fallback_->connectionClosed(connection);
}

}  // namespace ts3sim
