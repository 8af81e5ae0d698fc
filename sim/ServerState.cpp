/*
 * Keeps the record of received lines and the counts of connections accepted and ended. One mutex
 * guards all of it, and one condition variable serves both wait functions, each of which tests its
 * own count again when woken.
 */
#include "sim/ServerState.h"

#include <utility>

namespace ts3sim {

ServerState::ServerState(std::shared_ptr<QueryHandler> handler, Reply banner,
                         std::function<void(std::size_t)> onConnectionEnded)
    : handler_(std::move(handler)),
      banner_(std::move(banner)),
      onConnectionEnded_(std::move(onConnectionEnded)) {}

void ServerState::record(const std::string& line) {
    {
        std::lock_guard lock(mutex_);
        commands_.push_back(line);
    }
    // Notifies after the lock is released, so a woken waiter does not run straight into a held
    // mutex.
    changed_.notify_all();
}

std::vector<std::string> ServerState::commands() const {
    std::lock_guard lock(mutex_);
    return commands_;
}

bool ServerState::waitForCommands(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    // The count is tested before waiting, so a number already reached returns at once; false means
    // the time ran out. clearCommands() makes the count start again from zero.
    return changed_.wait_for(lock, timeout, [&] { return commands_.size() >= count; });
}

void ServerState::clearCommands() {
    std::lock_guard lock(mutex_);
    commands_.clear();
}

void ServerState::connectionAccepted() {
    std::lock_guard lock(mutex_);
    ++accepted_;
}

void ServerState::connectionEnded() {
    // Only the server thread counts, so the callback can run before the count becomes visible:
    // whoever waits for the count then also sees what the callback did.
    const std::size_t ended = this->ended() + 1;
    // Runs without the lock, so the callback may call commands() or ended(); the latter still
    // gives the old count, one less than the argument.
    if (onConnectionEnded_) onConnectionEnded_(ended);
    {
        std::lock_guard lock(mutex_);
        ended_ = ended;
    }
    changed_.notify_all();
}

std::size_t ServerState::accepted() const {
    std::lock_guard lock(mutex_);
    return accepted_;
}

std::size_t ServerState::ended() const {
    std::lock_guard lock(mutex_);
    return ended_;
}

bool ServerState::waitForEnded(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return ended_ >= count; });
}

}  // namespace ts3sim
