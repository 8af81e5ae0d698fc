// Reading WebQuery replies against an oracle: the same rules of shape, applied to the tree
// another JSON parser (simdjson) builds. Both must agree on whether a text is a reply, and on
// every record, field and status member of one that is. Where the two parsers' own limits
// differ (numbers beyond 64 bits, nesting deeper than simdjson's limit), the oracle abstains.
#include <simdjson.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <kestrin/KestrinTS3.h>
#include "fuzz/FuzzCheck.h"
#include "query/core/Failure.h"
#include "query/core/Reply.h"
#include "query/web/WebReply.h"
#include "text/Integer.h"

namespace {

using namespace kestrin;
using simdjson::dom::element;
using simdjson::dom::element_type;

// What a text must yield if it is a reply. Status members that the text leaves out keep the
// defaults of TWebStatus, so the later comparison also covers what the reader leaves in an absent
// member.
struct Expected {
    std::vector<TRecord> Records;
    TWebStatus Status;
};

// Thrown when the oracle has no verdict. It is kept apart from an empty result, which is a
// verdict: the reader must then refuse the text too.
struct Abstain {};

// True for a whole number from 0 to INT64_MAX. simdjson reports UINT64 just for values above
// INT64_MAX, so 9223372036854775808 fails in the second branch; -1 fails in the first, and 1.0 is
// a double and fails at the end. The output is written even on some failures, so callers must drop
// it then.
bool Integer(element value, int64_t& out) {
    if (value.type() == element_type::INT64) {
        out = value.get_int64().value();
        return out >= 0;
    }
    if (value.type() == element_type::UINT64) {
        const uint64_t big = value.get_uint64().value();
        out = static_cast<int64_t>(big);
        return big <= static_cast<uint64_t>(INT64_MAX);
    }
    return false;
}

// The reply the text is, by the rules the reader documents; nothing when it is none.
std::optional<Expected> Oracle(std::string_view text) {
    static constexpr std::string_view Bom = "\xEF\xBB\xBF";
    if (text.starts_with(Bom)) text.remove_prefix(Bom.size());
    // The elements below are views into memory the parser owns, so it must outlive them;
    // everything returned is copied into strings first.
    simdjson::dom::parser parser;
    const simdjson::padded_string padded(text);
    element root;
    const auto error = parser.parse(padded).get(root);
    // This test must precede the general one, which would turn a mere parser limit into the
    // verdict that the text is no reply.
    if (error == simdjson::DEPTH_ERROR || error == simdjson::NUMBER_ERROR) throw Abstain{};
    if (error) return std::nullopt;
    if (root.type() != element_type::OBJECT) return std::nullopt;
    Expected expected;
    bool body = false, status = false;
    const simdjson::dom::object document = root.get_object().value();
    for (const auto field : document) {
        if (field.key == "body") {
            // simdjson hands over repeated keys one by one, so the flag is needed to refuse a
            // second body, even one equal to the first.
            if (body) return std::nullopt;
            body = true;
            if (field.value.type() != element_type::ARRAY) return std::nullopt;
            const simdjson::dom::array entries = field.value.get_array().value();
            for (const element entry : entries) {
                if (entry.type() != element_type::OBJECT) return std::nullopt;
                // An empty object still counts: a body of [{},{}] gives two records without
                // fields.
                TRecord& record = expected.Records.emplace_back();
                const simdjson::dom::object fields = entry.get_object().value();
                for (const auto member : fields) {
                    if (member.value.type() != element_type::STRING) return std::nullopt;
                    // A key repeated within one record is kept each time, in the order of the
                    // text.
                    record.Fields.emplace_back(member.key, member.value.get_string().value());
                }
            }
        } else if (field.key == "status") {
            if (status) return std::nullopt;
            status = true;
            if (field.value.type() != element_type::OBJECT) return std::nullopt;
            bool code = false, message = false, extra = false, perm = false;
            const simdjson::dom::object members = field.value.get_object().value();
            for (const auto member : members) {
                const element value = member.value;
                if (member.key == "code") {
                    if (code || !Integer(value, expected.Status.Code)) return std::nullopt;
                    code = true;
                } else if (member.key == "message" || member.key == "extra_message") {
                    bool& seen = member.key == "message" ? message : extra;
                    if (seen || value.type() != element_type::STRING) return std::nullopt;
                    seen = true;
                    (member.key == "message" ? expected.Status.Message
                                             : expected.Status.ExtraMessage) =
                        value.get_string().value();
                } else if (member.key == "failed_permid") {
                    // The id may come as a number or as text: 12 and "12" both give 12. The digit
                    // test runs before ParseInt64, so "", "-1" and " 12" are refused whatever that
                    // function accepts.
                    if (perm) return std::nullopt;
                    perm = true;
                    if (value.type() == element_type::STRING) {
                        const std::string_view digits = value.get_string().value();
                        if (digits.empty() ||
                            digits.find_first_not_of("0123456789") != std::string_view::npos ||
                            !ParseInt64(digits, expected.Status.FailedPermId))
                            return std::nullopt;
                    } else if (!Integer(value, expected.Status.FailedPermId)) {
                        return std::nullopt;
                    }
                }
            }
            // Tested after the loop because members may come in any order. The other two members
            // are optional, and unknown ones are passed over whatever their type.
            if (!code || !message) return std::nullopt;
        }
    }
    // A body is not required: {"status":{"code":0,"message":"ok"}} is a reply with no records.
    if (!status) return std::nullopt;
    return expected;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text = fuzz::AsText(data, size);
    std::optional<Expected> expected;
    try {
        expected = Oracle(text);
    } catch (const Abstain&) {
        return 0;
    }
    std::optional<TWebReply> read;
    try {
        read = ReadWebReply(text, "serverlist");
    } catch (const kestrin::FailureCarrier& carried) {
        FUZZ_CHECK(carried.Value.What == kestrin::Failure::Kind::WebReplyUnusable);
        FUZZ_CHECK(carried.Value.Word == "serverlist");
    }
    FUZZ_CHECK(read.has_value() == expected.has_value());
    if (!read) return 0;
    // The counts are compared first because the loop indexes both lists with one counter.
    FUZZ_CHECK(read->Records.size() == expected->Records.size());
    for (size_t i = 0; i < read->Records.size(); ++i)
        FUZZ_CHECK(read->Records[i].Fields == expected->Records[i].Fields);
    FUZZ_CHECK(read->Status.Code == expected->Status.Code);
    FUZZ_CHECK(read->Status.Message == expected->Status.Message);
    FUZZ_CHECK(read->Status.ExtraMessage == expected->Status.ExtraMessage);
    FUZZ_CHECK(read->Status.FailedPermId == expected->Status.FailedPermId);

    // The same records kept as the client keeps them: each key held once, whatever the order.
    RecordSet set;
    RecordSetSink sink(set);
    // No try here: the text was accepted above, so a throw would mean the two overloads disagree.
    // The read must finish before the set is moved into the reply.
    TWebStatus status = ReadWebReply(text, "serverlist", sink);
    const Reply reply(std::move(set), std::move(status));
    const std::vector<TRecord> kept = reply.Records();
    FUZZ_CHECK(kept.size() == expected->Records.size());
    for (size_t i = 0; i < kept.size(); ++i)
        FUZZ_CHECK(kept[i].Fields == expected->Records[i].Fields);
    const TError error = reply.ReadError("serverlist");
    FUZZ_CHECK(error.Id == expected->Status.Code);
    FUZZ_CHECK(error.Msg == expected->Status.Message);
    FUZZ_CHECK(error.FailedPermId == expected->Status.FailedPermId);
    return 0;
}
