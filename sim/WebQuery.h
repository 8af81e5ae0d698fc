// The test server's WebQuery side without sockets: reading an HTTP/1.1 request, turning it
// into the command line the raw query would carry, and writing a reply as WebQuery's JSON.
// Its own small HTTP and JSON writing, apart from the client's, so that a fault in one end
// cannot hide in the other (requests' JSON bodies are read with nlohmann/json).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "sim/QueryHandler.h"
#include "sim/Reply.h"

namespace ts3sim::web {

struct HttpRequest {
    std::string method;
    std::string target;  // path and query string, as sent
    std::string version;
    std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
    std::string body;

    std::optional<std::string> header(std::string_view lowerCaseName) const;
    bool keepAlive() const;
};

enum class Parsed { Incomplete, Complete, Bad, TooLarge };

// Takes one request off the front of input: its head up to an empty line (CR LF line ends), at
// most 64 KiB, and a body of Content-Length bytes, at most 1 MiB. Bad: not HTTP/1.x, a header
// line without ":", a chunked body.
Parsed takeRequest(std::string& input, HttpRequest& request);

// A request as a command: the command word, the line the raw query would carry ("word
// key=value ... -flag", values escaped; a JSON array makes one group per element, joined with
// "|"), and the virtual server its path names. The key from the "x-api-key" header, or from
// the query parameter "api-key" (which the server allows too; keyInUrl tells).
struct WebCall {
    std::string word;
    std::string line;
    WebTarget target;
    std::optional<std::string> key;
    bool keyInUrl = false;
};

// What went wrong with a request that is no call: the HTTP status and a text.
struct WebRefusal {
    int status;
    std::string text;
};

// GET takes the parameters from the query string ("a=1&b=x+y&-uid", percent-escapes
// decoded), POST from its body too, a JSON object whose values are strings, integers or
// arrays of them; a key that begins with "-" is a flag.
std::variant<WebCall, WebRefusal> translate(const HttpRequest& request);

// A reply of the raw query (data line, error line) as WebQuery's JSON: {"body":[...],
// "status":{"code":N,"message":"...",...}}, every body value a string; no body for a reply
// without a data line. A code that is no number goes out as the string it is.
std::string replyJson(std::string_view rawReply);

// The JSON status alone, for refusals the server makes itself.
std::string statusJson(int code, std::string_view message);

// A whole HTTP/1.1 response with a Content-Length; "Connection: close" when close is set.
std::string response(int status, std::string_view body, bool close,
                     std::string_view contentType = "application/json",
                     std::string_view extraHeaders = {});

// The text as a JSON string, quotes included.
void appendJsonString(std::string& out, std::string_view text);

}  // namespace ts3sim::web
