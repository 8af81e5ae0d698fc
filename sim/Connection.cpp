/*
 * Serves one client as a chain of asynchronous steps, each started by the end of the one before.
 * The banner or a refusal goes out first; then a line is taken from the buffer, the handler's
 * reply becomes a SendPlan, and its steps are sent one by one before the next line is looked at,
 * so replies keep the order of the commands. Each callback holds a shared pointer to the
 * connection, which keeps it alive while an operation is pending; it must therefore be owned by a
 * shared_ptr before start is called.
 */
#include "sim/Connection.h"

#include <exception>
#include <utility>

namespace ts3sim {
namespace {

// A client that never ends its line must not grow the buffer without limit.
constexpr std::size_t kMaxLineBytes = 1 << 20;
// Used when a Restart fault brings no positive pause of its own.
constexpr std::chrono::milliseconds kRestartDowntime{1000};

}  // namespace

Connection::Connection(asio::ip::tcp::socket socket, std::size_t id,
                       std::shared_ptr<ServerState> state, std::optional<std::string> sshUser)
    : socket_(std::move(socket)),
      timer_(socket_.get_executor()),
      id_(id),
      state_(std::move(state)),
      sshUser_(std::move(sshUser)) {}

void Connection::start() {
    asio::error_code ignored;
    // Replies split into single bytes must really leave as separate packets.
    socket_.set_option(asio::ip::tcp::no_delay(true), ignored);
    // Comes first, so that the handler knows the number before it is asked to authenticate or
    // admit it.
    state_->handler().connectionOpened(id_);
    if (sshUser_) state_->handler().connectionAuthenticated(id_, *sshUser_);
    if (!sshUser_) {
        asio::error_code unknown;
        // If the peer is already gone, this sets the error instead of throwing, and the handler is
        // asked with an empty address.
        const auto peer = socket_.remote_endpoint(unknown);
        if (auto refusal =
                state_->handler().admit(id_, unknown ? "" : peer.address().to_string())) {
            plan_ = planReply(*refusal);
            // Set whatever the reply's own plan says, so that planDone hangs up instead of reading
            // commands.
            plan_.close = true;
            return runStep(0);
        }
    }
    const Reply& banner = state_->banner();
    // An empty banner with a fault still goes through a plan, so that the fault takes effect.
    if (banner.bytes.empty() && banner.fault.kind == FaultKind::None) {
        readMore();
        return;
    }
    // Sent like a reply, so that it can misbehave like one; reading starts once it is out.
    plan_ = planReply(banner);
    runStep(0);
}

void Connection::abort() {
    aborted_ = true;
    // Set before the socket closes: the cancelled callbacks then find finish already done, and the
    // handler hears nothing.
    finished_ = true;
    asio::error_code ignored;
    timer_.cancel();
    socket_.close(ignored);
}

void Connection::drop() {
    finish();
}

bool Connection::takeLine(std::string& line) {
    // Lines may end in LF, CR LF or LF CR. For "help\n\r" the LF ends the line and the flag stays
    // set until the next byte is there, even if the CR arrives in a later read. For "help\r\n" the
    // CR before the LF is cut off and the flag is cleared.
    if (crMayFollow_ && !input_.empty()) {
        if (input_.front() == '\r') input_.erase(0, 1);
        crMayFollow_ = false;
    }
    std::size_t lf = input_.find('\n');
    if (lf == std::string::npos) return false;
    std::size_t end = (lf > 0 && input_[lf - 1] == '\r') ? lf - 1 : lf;
    line = input_.substr(0, end);
    input_.erase(0, lf + 1);
    crMayFollow_ = end == lf;
    return true;
}

void Connection::nextLine() {
    std::string line;
    if (takeLine(line))
        answer(line);
    else
        readMore();
}

void Connection::readMore() {
    if (finished_) return;
    // Reached only when the buffer holds no complete line, so its size is that of the unfinished
    // one.
    if (input_.size() > kMaxLineBytes) return closeGracefully();
    socket_.async_read_some(asio::buffer(readBuffer_),
                            [self = shared_from_this()](const asio::error_code& ec, std::size_t n) {
                                if (ec) return self->finish();
                                self->input_.append(self->readBuffer_.data(), n);
                                self->nextLine();
                            });
}

void Connection::answer(const std::string& line) {
    // Recorded before the handler runs, so a command whose handler throws is recorded too.
    state_->record(line);
    try {
        const Reply reply = state_->handler().handle(id_, line);
        // Only noted here; planDone starts the restart once the reply has been sent.
        if (reply.fault.kind == FaultKind::Restart)
            restartAfterPlan_ =
                reply.fault.pause.count() > 0 ? reply.fault.pause : kRestartDowntime;
        plan_ = planReply(reply);
    } catch (const std::exception&) {
        // A handler that fails leaves the client nothing sensible to read; hang up.
        plan_ = SendPlan{{}, true};
    }
    runStep(0);
}

void Connection::runStep(std::size_t index) {
    if (finished_) return;
    // An empty plan ends here at once, without a write.
    if (index == plan_.steps.size()) return planDone();
    if (plan_.steps[index].pauseBefore.count() <= 0) return writeStep(index);
    timer_.expires_after(plan_.steps[index].pauseBefore);
    timer_.async_wait([self = shared_from_this(), index](const asio::error_code& ec) {
        // A timer that had already expired when it was cancelled can still report success, hence
        // the second test.
        if (ec || self->finished_) return self->finish();
        self->writeStep(index);
    });
}

void Connection::writeStep(std::size_t index) {
    // The buffer only points into plan_, which must not be replaced until the write is over; a new
    // plan is made only after planDone.
    asio::async_write(socket_, asio::buffer(plan_.steps[index].bytes),
                      [self = shared_from_this(), index](const asio::error_code& ec, std::size_t) {
                          if (ec) return self->finish();
                          self->runStep(index + 1);
                      });
}

void Connection::planDone() {
    // Nothing more is read here, since the restart drops this connection with the others.
    if (restartAfterPlan_) return state_->restart(*restartAfterPlan_);
    if (plan_.close) return closeGracefully();
    // Not readMore: the client may have sent several lines at once, and the next may already be in
    // the buffer.
    nextLine();
}

void Connection::closeGracefully() {
    // Shut down sending first and read on until the client closes: closing with unread input
    // would reset the connection and could destroy bytes the client has not read yet.
    asio::error_code ignored;
    socket_.shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
    drain();
}

void Connection::drain() {
    if (finished_) return;
    socket_.async_read_some(asio::buffer(readBuffer_),
                            [self = shared_from_this()](const asio::error_code& ec, std::size_t) {
                                // The client's close arrives as a read error, which ends the loop.
                                if (ec) return self->finish();
                                self->drain();
                            });
}

void Connection::finish() {
    // Errors, drop and late callbacks can all lead here; only the first call closes the socket and
    // reports the end.
    if (finished_) return;
    finished_ = true;
    asio::error_code ignored;
    timer_.cancel();
    socket_.close(ignored);
    if (aborted_) return;
    state_->handler().connectionClosed(id_);
    state_->connectionEnded();
}

}  // namespace ts3sim
