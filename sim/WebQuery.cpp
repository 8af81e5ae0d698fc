/*
 * Translates between HTTP and the raw query's text, in both directions. On the way in, takeRequest
 * cuts one request off the received bytes and translate turns it into a command line, with
 * addQuery and addBody collecting the parameters and commandLine writing them. On the way out,
 * replyJson or statusJson builds the JSON and response puts the HTTP head before it. The functions
 * keep no state between calls: unfinished input stays in the caller's string, which takeRequest
 * shortens when a request is complete.
 */
#include "sim/WebQuery.h"

#include <algorithm>
#include <charconv>
#include <nlohmann/json.hpp>

#include "sim/QueryText.h"

namespace ts3sim::web {
namespace {

// Both limits are inclusive. The head's also applies while its end has not arrived, and the body's
// to the announced Content-Length, so a body that is too large is refused before it is received.
constexpr std::size_t kMaxHead = 64 * 1024;
constexpr std::size_t kMaxBody = 1024 * 1024;

std::string lowerCase(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// The word goes into the command line unescaped, so a space or a pipe must not get through. The
// path is not percent-decoded, which makes a word with %20 in it fail here as well.
bool isWord(std::string_view word) {
    return !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_';
    });
}

// The whole text has to be a decimal integer that fits 64 bits: "-5" passes, while "", "+5", "12a"
// and an overflowing number give nullopt.
std::optional<std::int64_t> number(std::string_view text) {
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Has to run after the split at & and =, so that an encoded %26 stays part of its value. "a%20b+c"
// gives "a b c"; an incomplete or invalid escape such as "%2" or "%zz" is kept as it stands.
std::string percentDecoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && hexDigit(text[i + 1]) >= 0 &&
                   hexDigit(text[i + 2]) >= 0) {
            out += static_cast<char>(hexDigit(text[i + 1]) * 16 + hexDigit(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// A parameter: its values, one per group (a JSON array gives several).
struct Param {
    std::string key;
    std::vector<std::string> values;
};

std::optional<WebRefusal> addQuery(std::string_view query, std::vector<Param>& params,
                                   WebCall& call) {
    // Does not refuse anything: empty pairs are skipped, and a key without = gets an empty value.
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        if (pair.empty()) continue;
        const std::size_t eq = pair.find('=');
        std::string key = percentDecoded(pair.substr(0, eq));
        std::string value = eq == std::string_view::npos ? "" : percentDecoded(pair.substr(eq + 1));
        // Kept out of params, so the key does not end up in the command line. It replaces a key
        // from the header, which translate stored earlier, and with several api-key parameters the
        // last one counts.
        if (key == "api-key") {
            call.key = value;
            call.keyInUrl = true;
            continue;
        }
        params.push_back({std::move(key), {std::move(value)}});
    }
    return std::nullopt;
}

// Accepts strings and integers, so 5 and "5" give the same text. Booleans, fractions, null and
// nested values give nullopt, which addBody turns into a refusal.
std::optional<std::string> jsonValueText(const nlohmann::ordered_json& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_number_integer()) return value.dump();
    return std::nullopt;
}

std::optional<WebRefusal> addBody(const std::string& body, std::vector<Param>& params) {
    if (body.empty()) return std::nullopt;
    // In the order sent, as the command line would have them.
    const nlohmann::ordered_json json = nlohmann::ordered_json::parse(body, nullptr, false);
    // With exceptions switched off, a syntax error shows up as a discarded value instead of a
    // throw.
    if (json.is_discarded() || !json.is_object())
        return WebRefusal{400, "the body is not a JSON object"};
    for (const auto& [key, value] : json.items()) {
        Param param{key, {}};
        if (value.is_array()) {
            for (const auto& element : value) {
                auto text = jsonValueText(element);
                if (!text) return WebRefusal{400, "a value of " + key + " is not a string"};
                param.values.push_back(std::move(*text));
            }
        } else if (auto text = jsonValueText(value)) {
            param.values.push_back(std::move(*text));
        } else {
            return WebRefusal{400, "the value of " + key + " is not a string"};
        }
        params.push_back(std::move(param));
    }
    return std::nullopt;
}

// The raw query's line: the command word, then group by group the values of each key (a
// single value in the first group), a flag once at the end.
std::string commandLine(const std::string& word, const std::vector<Param>& params) {
    std::string line = word;
    std::vector<std::string> flags;
    std::size_t groups = 1;
    for (const Param& p : params) {
        if (p.key.starts_with('-'))
            flags.push_back(p.key);
        else
            groups = std::max(groups, p.values.size());
    }
    // For the word cmd with a = ["1","2"], b = "3" and the flag -f there are two groups. The first
    // writes " a=1 b=3"; in the second b has no value left, so "|a=2" follows. The result is "cmd
    // a=1 b=3|a=2 -f". A key with an empty array is left out, and so is a flag's value.
    for (std::size_t g = 0; g < groups; ++g) {
        bool first = true;
        for (const Param& p : params) {
            if (p.key.starts_with('-') || g >= p.values.size()) continue;
            line += (g > 0 && first) ? '|' : ' ';
            first = false;
            line += p.key;
            line += '=';
            line += escape(p.values[g]);
        }
    }
    for (const std::string& flag : flags) line += ' ' + flag;
    return line;
}

// Keeps empty parts: n separators give n + 1 parts, and empty text gives one empty part. The
// separator must not be empty, or the loop would not end. The parts point into text, which has to
// outlive them.
std::vector<std::string_view> split(std::string_view text, std::string_view separator) {
    std::vector<std::string_view> parts;
    for (;;) {
        const std::size_t at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos) return parts;
        text.remove_prefix(at + separator.size());
    }
}

std::string_view reasonPhrase(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 307:
            return "Temporary Redirect";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 413:
            return "Content Too Large";
        case 431:
            return "Request Header Fields Too Large";
        case 500:
            return "Internal Server Error";
        case 503:
            return "Service Unavailable";
        default:
            return "Status";
    }
}

}  // namespace

// Compares exactly, relying on takeRequest having stored the names in lower case. Of repeated
// headers the first counts.
std::optional<std::string> HttpRequest::header(std::string_view lowerCaseName) const {
    for (const auto& [name, value] : headers)
        if (name == lowerCaseName) return value;
    return std::nullopt;
}

// HTTP/1.0 closes unless the client asks for keep-alive; later versions stay open unless it asks
// for close.
bool HttpRequest::keepAlive() const {
    const std::string connection = lowerCase(header("connection").value_or(""));
    if (version == "HTTP/1.0") return connection == "keep-alive";
    return connection != "close";
}

// Changes input and request only when it returns Complete; after Incomplete the caller appends
// bytes and the head is parsed again from the start.
Parsed takeRequest(std::string& input, HttpRequest& request) {
    const std::size_t headEnd = input.find("\r\n\r\n");
    if (headEnd == std::string::npos)
        return input.size() > kMaxHead ? Parsed::TooLarge : Parsed::Incomplete;
    if (headEnd > kMaxHead) return Parsed::TooLarge;
    const auto lines = split(std::string_view(input).substr(0, headEnd), "\r\n");
    const auto words = split(lines[0], " ");
    // Splitting at single spaces makes a doubled space yield an empty extra word, which is refused
    // here.
    if (words.size() != 3 || !words[2].starts_with("HTTP/1.") || words[1].empty())
        return Parsed::Bad;
    HttpRequest parsed;
    parsed.method = words[0];
    parsed.target = words[1];
    parsed.version = words[2];
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::size_t colon = lines[i].find(':');
        if (colon == std::string_view::npos || colon == 0 || lines[i].front() == ' ' ||
            lines[i].front() == '\t')
            return Parsed::Bad;
        parsed.headers.emplace_back(lowerCase(lines[i].substr(0, colon)),
                                    trimmed(lines[i].substr(colon + 1)));
    }
    // Body length is taken from Content-Length alone, so a chunked body could not be delimited and
    // its bytes would be read as the next request.
    if (parsed.header("transfer-encoding")) return Parsed::Bad;
    std::size_t length = 0;
    if (auto text = parsed.header("content-length")) {
        auto value = number(*text);
        if (!value || *value < 0) return Parsed::Bad;
        if (static_cast<std::size_t>(*value) > kMaxBody) return Parsed::TooLarge;
        length = static_cast<std::size_t>(*value);
    }
    const std::size_t bodyStart = headEnd + 4;
    // Cannot underflow, as the blank line was found. With headEnd 40 and length 5 the body starts
    // at 44, and 49 bytes are needed and then erased. The erase has to come last: lines and words
    // point into input.
    if (input.size() - bodyStart < length) return Parsed::Incomplete;
    parsed.body = input.substr(bodyStart, length);
    input.erase(0, bodyStart + length);
    request = std::move(parsed);
    return Parsed::Complete;
}

// The number of path segments selects the target: "/clientlist" splits into two and keeps
// WebCall's default target, "/1/clientlist" into three and selects server id 1,
// "/byport/9987/clientlist" into four and selects a port. A trailing slash leaves an empty word,
// which isWord refuses.
std::variant<WebCall, WebRefusal> translate(const HttpRequest& request) {
    if (request.method != "GET" && request.method != "POST")
        return WebRefusal{400, "only GET and POST"};
    WebCall call;
    call.key = request.header("x-api-key");
    const std::size_t question = request.target.find('?');
    const std::string_view path = std::string_view(request.target).substr(0, question);
    const auto segments = split(path, "/");
    // "" then the segments: /cmd, /sid/cmd, /byport/port/cmd
    if (segments.size() < 2 || !segments[0].empty()) return WebRefusal{404, "no such path"};
    if (segments.size() == 3) {
        auto sid = number(segments[1]);
        if (!sid) return WebRefusal{404, "no such path"};
        call.target = {WebTarget::Kind::ServerId, *sid};
    } else if (segments.size() == 4 && segments[1] == "byport") {
        auto port = number(segments[2]);
        if (!port) return WebRefusal{404, "no such path"};
        call.target = {WebTarget::Kind::ServerPort, *port};
    } else if (segments.size() != 2) {
        return WebRefusal{404, "no such path"};
    }
    call.word = std::string(segments.back());
    if (!isWord(call.word)) return WebRefusal{404, "no such command"};
    std::vector<Param> params;
    if (question != std::string::npos)
        if (auto refused =
                addQuery(std::string_view(request.target).substr(question + 1), params, call))
            return *refused;
    // Body parameters follow those of the URL in the command line. The body of a GET is ignored.
    if (request.method == "POST")
        if (auto refused = addBody(request.body, params)) return *refused;
    call.line = commandLine(call.word, params);
    return call;
}

void appendJsonString(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (byte < 0x20) {
            out += "\\u00";
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        } else {
            out += c;
        }
    }
    out += '"';
}

std::string statusJson(int code, std::string_view message) {
    std::string out = "{\"status\":{\"code\":" + std::to_string(code) + ",\"message\":";
    appendJsonString(out, message);
    return out + "}}";
}

// Takes the last line as the error line and the one before it as data. "a=1 b=2|a=3" followed by
// "error id=0 msg=ok" gives a body of {"a":"1","b":"2"} and {"a":"3"} and a status with code 0.
// Values in the body are strings even when they look like numbers.
std::string replyJson(std::string_view rawReply) {
    std::vector<std::string_view> lines;
    for (std::string_view line : split(rawReply, "\n\r")) lines.push_back(line);
    // Each line ends with the separator, so the split leaves an empty part behind the last one.
    if (!lines.empty() && lines.back().empty()) lines.pop_back();
    std::string_view errorLine = lines.empty() ? "" : lines.back();
    std::string out = "{";
    // A reply of just an error line gets no body member at all, while an empty data line gives an
    // empty array.
    if (lines.size() >= 2) {
        out += "\"body\":[";
        const std::string_view data = lines[lines.size() - 2];
        bool firstRecord = true;
        for (std::string_view record :
             data.empty() ? std::vector<std::string_view>{} : split(data, "|")) {
            out += firstRecord ? "{" : ",{";
            firstRecord = false;
            bool firstField = true;
            for (std::string_view pair : split(record, " ")) {
                if (pair.empty()) continue;
                const std::size_t eq = pair.find('=');
                if (!firstField) out += ',';
                firstField = false;
                appendJsonString(out, pair.substr(0, eq));
                out += ':';
                appendJsonString(out,
                                 eq == std::string_view::npos ? "" : unescape(pair.substr(eq + 1)));
            }
            out += '}';
        }
        out += "],";
    }
    const Command error = parseCommand(errorLine);
    const std::string id = error.value("id").value_or("");
    out += "\"status\":{\"code\":";
    // The id goes out unquoted when it is a non-negative integer; other text is quoted so that the
    // JSON stays well formed.
    if (number(id) && *number(id) >= 0)
        out += id;
    else
        appendJsonString(out, id);
    out += ",\"message\":";
    appendJsonString(out, error.value("msg").value_or(""));
    if (auto extra = error.value("extra_msg")) {
        out += ",\"extra_message\":";
        appendJsonString(out, *extra);
    }
    if (auto perm = error.value("failed_permid")) {
        out += ",\"failed_permid\":";
        if (number(*perm))
            out += *perm;
        else
            appendJsonString(out, *perm);
    }
    return out + "}}";
}

// Content-Length counts the body's bytes, so the body must be final when it is passed in.
// extraHeaders goes directly before the blank line, so each header in it has to bring its own line
// end.
std::string response(int status, std::string_view body, bool close, std::string_view contentType,
                     std::string_view extraHeaders) {
    std::string out = "HTTP/1.1 " + std::to_string(status) + " " +
                      std::string(reasonPhrase(status)) +
                      "\r\nContent-Type: " + std::string(contentType) +
                      "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
    if (close) out += "Connection: close\r\n";
    out += extraHeaders;
    out += "\r\n";
    out += body;
    return out;
}

}  // namespace ts3sim::web
