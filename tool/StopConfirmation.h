// After its stops the run lists the servers once more: a stop counts as done only when that
// list shows the server no longer online. A reply taken for the wrong command (a late copy of
// an earlier one, say) can otherwise confirm a stop that the server refused.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <kestrin/KestrinTS3.h>

namespace kestrin::tool {

// A server the run stopped, as the list it was stopped from named it.
struct TStoppedServer {
    int64_t Id = 0;
    int64_t Port = 0;
};

// A stop the last list does not confirm; the message names each such server.
class TConfirmationError : public Exception {
  public:
    using Exception::Exception;
    const char* ClassName() const noexcept override { return "TConfirmationError"; }
};

// A stop whose line went out but whose outcome could not be read: the library's report as it
// is, then a line that says the server may or may not have stopped.
class TStopInDoubtError : public Exception {
  public:
    TStopInDoubtError(const Exception& failure, const TStoppedServer& server);
    const char* ClassName() const noexcept override { return FClassName; }

  private:
    const char* FClassName;  // the library's failure, which the report names
};

// One line for each stopped server that the list taken after the stops does not show as
// stopped: missing from it, still "online", or with any status but "offline". Empty when every
// stop is confirmed. confirmed, when given, gets the ids of the stops the list does confirm.
std::vector<std::string> UnconfirmedStops(const std::vector<TStoppedServer>& stopped,
                                          const TServerListResponse& after,
                                          std::vector<int64_t>* confirmed = nullptr);

// The lines for stops that could not be checked because the list after them failed, the
// failure last.
std::vector<std::string> UncheckedStops(const std::vector<TStoppedServer>& stopped,
                                        const Exception& listingFailure);

// The report made of such lines.
[[noreturn]] void RaiseUnconfirmed(const std::vector<std::string>& lines);

}  // namespace kestrin::tool
