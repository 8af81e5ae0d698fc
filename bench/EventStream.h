// A stream of event lines as a busy virtual server sends them to a query client that registered
// for them, for reading benchmarks.
#pragma once

#include <cstddef>
#include <string>

namespace kestrin::bench {

// «error id=0 msg=ok» (the reply to servernotifyregister), then `events` notify lines, each
// ending with LF CR: clients entering (a long line with escaped names and some non-ASCII text),
// leaving, writing to the server chat and moving, in turn. The same count always gives the same
// bytes.
std::string MakeEventStream(std::size_t events);

}  // namespace kestrin::bench
