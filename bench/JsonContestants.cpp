/*
 * Reads the same JSON reply through four parser interfaces into the same parallel arrays. Each way
 * walks the "body" array, calls Begin for a record and Field for its members, and leaves the key
 * matching and number conversion to the shared Builder. Parser errors and calls of Fail leave as
 * exceptions, so a caller gets either a list or a throw.
 */
#include "bench/JsonContestants.h"

#include <simdjson.h>
#include <charconv>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string_view>

namespace kestrin::bench::json {

namespace {

// One record after the other: every array gets an element at Begin, the fields fill them.
class Builder {
  public:
    // The placeholders keep the arrays equally long when a record lacks a key.
    void Begin() {
        L.Id.push_back(-1);
        L.Port.push_back(-1);
        L.Status.emplace_back();
        L.ClientsOnline.push_back(-1);
        L.QueryClientsOnline.push_back(-1);
        L.MaxClients.push_back(-1);
        L.Uptime.push_back(-1);
        L.Name.emplace_back();
        L.Autostart.push_back(-1);
        L.MachineId.emplace_back();
    }
    // Writes to the last element of an array, so Begin must have been called first. Keys without
    // the prefix and unknown ones are ignored; "virtualserver_port" is compared as "port".
    void Field(std::string_view key, std::string_view value) {
        constexpr std::string_view prefix = "virtualserver_";
        if (!key.starts_with(prefix)) return;
        key.remove_prefix(prefix.size());
        if (key == "id")
            Number(L.Id, value);
        else if (key == "port")
            Number(L.Port, value);
        else if (key == "status")
            L.Status.back() = value;
        else if (key == "clientsonline")
            Number(L.ClientsOnline, value);
        else if (key == "queryclientsonline")
            Number(L.QueryClientsOnline, value);
        else if (key == "maxclients")
            Number(L.MaxClients, value);
        else if (key == "uptime")
            Number(L.Uptime, value);
        else if (key == "name")
            L.Name.back() = value;
        else if (key == "autostart")
            Number(L.Autostart, value);
        else if (key == "machine_id")
            L.MachineId.back() = value;
    }
    TServerListResponse L;

  private:
    // Text that is no number gives 0, while a key that did not come leaves the -1 from Begin.
    static void Number(std::vector<int64_t>& to, std::string_view text) {
        int64_t value = 0;
        std::from_chars(text.data(), text.data() + text.size(), value);
        to.back() = value;
    }
};

[[noreturn]] void Fail(const char* what) {
    throw std::runtime_error(what);
}

}  // namespace

TServerListResponse SimdjsonOnDemand(std::string& body) {
    simdjson::ondemand::parser parser;
    Builder builder;
    // On Demand parses while the loops advance, so each value is read when it is reached; the
    // members are told apart by key and may come in either order.
    auto document = parser.iterate(body);
    for (auto member : document.get_object()) {
        const std::string_view key = member.unescaped_key();
        if (key == "body") {
            for (auto record : member.value().get_array()) {
                builder.Begin();
                for (auto field : record.get_object()) {
                    const std::string_view name = field.unescaped_key();
                    // Both views point into the parser's buffers, so Builder copies what it keeps.
                    builder.Field(name, field.value().get_string());
                }
            }
        } else if (key == "status") {
            int64_t code = member.value()["code"].get_int64();
            if (code != 0) Fail("status");
        }
    }
    // L is a member of a local, which the return would copy without the move.
    return std::move(builder.L);
}

TServerListResponse SimdjsonDom(std::string& body) {
    simdjson::dom::parser parser;
    Builder builder;
    // The element refers to memory of the parser, which therefore has to live until the walk is
    // over.
    simdjson::dom::element document = parser.parse(body);
    for (simdjson::dom::element record : document["body"].get_array()) {
        builder.Begin();
        for (auto [name, value] : record.get_object()) builder.Field(name, value.get_string());
    }
    if (int64_t(document["status"]["code"]) != 0) Fail("status");
    return std::move(builder.L);
}

TServerListResponse NlohmannDom(const std::string& body) {
    Builder builder;
    const nlohmann::json document = nlohmann::json::parse(body);
    for (const auto& record : document.at("body")) {
        builder.Begin();
        // get_ref borrows the string from the tree instead of copying it, and throws if the value
        // has another type.
        for (const auto& [name, value] : record.items())
            builder.Field(name, value.get_ref<const std::string&>());
    }
    if (document.at("status").at("code").get<int64_t>() != 0) Fail("status");
    return std::move(builder.L);
}

namespace {

// Depth 1: the document object; 2: body array or status object; 3: a record.
struct Sax : nlohmann::json_sax<nlohmann::json> {
    Builder B;
    int Depth = 0;
    bool InBody = false;
    std::string Key;

    bool null() override { return Fail("null"), false; }
    bool boolean(bool) override { return Fail("boolean"), false; }
    // Numbers pass at depth 2, where the status code stands; elsewhere false stops the parser and
    // NlohmannSax throws.
    bool number_integer(number_integer_t) override { return Depth == 2; }
    bool number_unsigned(number_unsigned_t) override { return Depth == 2; }
    bool number_float(number_float_t, const string_t&) override { return Fail("float"), false; }
    // A string at depth 3 belongs to the key seen last; the status message arrives at depth 2 and
    // is passed over.
    bool string(string_t& value) override {
        if (Depth == 3) B.Field(Key, value);
        return true;
    }
    bool binary(binary_t&) override { return false; }
    bool start_object(std::size_t) override {
        ++Depth;
        // The body array has already raised Depth to 2, so a record's brace makes it 3.
        if (Depth == 3 && InBody) B.Begin();
        return true;
    }
    // At depth 1 the key tells whether the body follows. Deeper keys are copied, because their
    // value comes in a later callback.
    bool key(string_t& key) override {
        if (Depth == 1)
            InBody = key == "body";
        else
            Key = key;
        return true;
    }
    bool end_object() override { return --Depth, true; }
    bool start_array(std::size_t) override { return ++Depth, true; }
    bool end_array() override { return --Depth, true; }
    bool parse_error(std::size_t, const std::string&,
                     const nlohmann::detail::exception& e) override {
        Fail(e.what());
    }
};

}  // namespace

TServerListResponse NlohmannSax(const std::string& body) {
    Sax sax;
    if (!nlohmann::json::sax_parse(body, &sax)) Fail("sax");
    return std::move(sax.B.L);
}

}  // namespace kestrin::bench::json
