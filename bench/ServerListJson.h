// A WebQuery "serverlist" reply body, for the benchmarks of the JSON readers and the HTTP
// transport.
#pragma once

#include <cstddef>
#include <string>

namespace kestrin::bench {

// The JSON body for `records` virtual servers, as WebQuery sends it: {"body":[{...},...],
// "status":{"code":0,"message":"ok"}}, every value a string, the keys of a plain "serverlist"
// (the same servers as MakeServerListReply's), names with non-ASCII text and a backslash. The same
// count always gives the same bytes.
std::string MakeServerListJson(std::size_t records);

}  // namespace kestrin::bench
