// The JSON parsers measured for the WebQuery reply reader, each reading a "serverlist" body
// into the parallel arrays that ServerList returns, by the way its documentation recommends
// for speed. They share the record builder, so their differences are the parsers' own.
#pragma once

#include <string>

#include <kestrin/KestrinTS3.h>

namespace kestrin::bench::json {

// simdjson's On Demand API; the body may grow by simdjson's padding.
TServerListResponse SimdjsonOnDemand(std::string& body);
// simdjson's DOM API (the whole document parsed to a tape, then walked).
TServerListResponse SimdjsonDom(std::string& body);
// nlohmann::json parsed to its tree, then walked.
TServerListResponse NlohmannDom(const std::string& body);
// nlohmann::json's SAX interface: events, no tree.
TServerListResponse NlohmannSax(const std::string& body);

}  // namespace kestrin::bench::json
