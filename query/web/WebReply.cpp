/*
 * Turns the JSON text of a reply into records and a status in one streaming pass. ReadWebReply
 * hands the text to nlohmann's SAX parser, which calls JsonReplyReader once per token; the reader
 * keeps its position in FPlace, passes records to the sink at once and gathers the status in
 * itself. A callback that returns false stops the parser, leaving the reason in Fault or
 * JsonError. Finish, called after parsing, looks for the required members, and anything amiss
 * becomes a thrown Failure. The second ReadWebReply runs the same pass with a sink that collects
 * the records.
 */
#include "query/web/WebReply.h"

#include <array>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>

#include "query/core/Failure.h"
#include "text/Integer.h"
#include "text/Utf8.h"

namespace kestrin {

namespace {

using Json = nlohmann::json;
using Reason = Failure::Reason;

// Where the reader stands in the document. The JSON syntax itself is the parser's to check;
// this is the shape of a WebQuery reply.
enum class Place { Start, Document, Body, Record, Status, Skip, Done };

// The members of "status" the reader knows.
enum class StatusMember { Code, Message, ExtraMessage, FailedPermId, Other };

// nlohmann's SAX interface: one call per JSON token, no tree.
class JsonReplyReader {
  public:
    // The sink is held by reference, so it must outlive the reader.
    explicit JsonReplyReader(WebRecordSink& sink) : FSink(sink) {}

    // Set when the reply is not of WebQuery's shape: what is wrong, and the key it concerns
    // (the JSON itself is reported by parse_error instead).
    Reason Fault = Reason::None;
    // For {"body":[{"clid":5}]} this is "clid"; it stays empty where the fault concerns no
    // particular key.
    std::string FaultKey;
    // Counted from 1, as the parser counts the bytes it has read, the offending one included.
    size_t JsonErrorAt = 0;
    bool JsonError = false;
    // Filled member by member during the parse, so it is complete only once Finish has returned
    // true.
    TWebStatus Status;

    // Whether a reply was read whole; the members "status" must hold were present.
    bool Finish() {
        // An earlier failure stands: a parse that stopped early may not have reached "status" yet,
        // and calling it missing would hide the real cause.
        if (Fault != Reason::None || JsonError) return false;
        if (!FHaveStatus) return Fail(Reason::WebStatusMissing);
        if (!FHaveCode) return Fail(Reason::WebCodeMissing);
        if (!FHaveMessage) return Fail(Reason::WebMessageMissing);
        return true;
    }

    bool null() { return Scalar(); }
    bool boolean(bool) { return Scalar(); }
    // The parser calls this for numbers written with a minus sign. So -1 is refused as a code,
    // while -0 arrives as 0 and passes.
    bool number_integer(Json::number_integer_t value) {
        if (FPlace == Place::Status && FMember == StatusMember::Code)
            return Code(value >= 0, value);
        if (FPlace == Place::Status && FMember == StatusMember::FailedPermId)
            return PermId(value >= 0, value);
        return Scalar();
    }
    bool number_unsigned(Json::number_unsigned_t value) {
        // The status fields are signed 64-bit: 9223372036854775807 still fits, 9223372036854775808
        // does not. The casts below may then give a wrong value, but Code and PermId drop it when
        // fits is false.
        const bool fits = value <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
        if (FPlace == Place::Status && FMember == StatusMember::Code)
            return Code(fits, static_cast<int64_t>(value));
        if (FPlace == Place::Status && FMember == StatusMember::FailedPermId)
            return PermId(fits, static_cast<int64_t>(value));
        return Scalar();
    }
    // Fractions and exponents come here, and so do integers too large for 64 bits. Even 0.0 or 1e3
    // is therefore refused as a code, although its value is whole.
    bool number_float(Json::number_float_t, const Json::string_t&) {
        if (FPlace == Place::Status && FMember == StatusMember::Code) return Code(false, 0);
        if (FPlace == Place::Status && FMember == StatusMember::FailedPermId)
            return PermId(false, 0);
        return Scalar();
    }
    bool string(Json::string_t& value) {
        switch (FPlace) {
            case Place::Record:
                // Both arguments view strings that the next tokens overwrite, so a sink that keeps
                // them must copy them during the call.
                FSink.Field(FKey, value);
                return true;
            case Place::Status:
                return StatusText(value);
            default:
                return Scalar();
        }
    }
    // Required by the SAX interface; JSON text has no binary values, so the parser does not call
    // it here.
    bool binary(Json::binary_t&) { return Scalar(); }

    bool start_object(std::size_t) { return Open(true); }
    bool start_array(std::size_t) { return Open(false); }
    // The parser has already matched the brackets, so FPlace alone tells which object ends here.
    bool end_object() {
        switch (FPlace) {
            case Place::Record:
                FPlace = Place::Body;
                return true;
            case Place::Status:
                FPlace = Place::Document;
                FMemberIsStatus = false;
                return true;
            case Place::Document:
                FPlace = Place::Done;
                return true;
            default:
                return EndSkip();
        }
    }
    bool end_array() {
        // In Body, the array that ends is the body list itself: an array directly inside it or
        // inside a record has already been refused by Open.
        if (FPlace == Place::Body) {
            FPlace = Place::Document;
            FMemberIsBody = false;
            return true;
        }
        return EndSkip();
    }

    bool key(Json::string_t& name) {
        switch (FPlace) {
            case Place::Document:
                // Both flags are set anew for every key, so a flag left over from the previous
                // member cannot affect this one's value.
                FMemberIsBody = name == "body";
                FMemberIsStatus = name == "status";
                // A second "body" would add its records to those already in the sink, and a second
                // "status" would overwrite the first; both are refused as WebTwice. Repeated
                // unknown members are let through.
                if (FMemberIsBody) return Once(FHaveBody, name);
                if (FMemberIsStatus) return Once(FHaveStatus, name);
                return true;
            case Place::Record:
                // Copied, because the parser reuses its buffer for the value that follows.
                FKey = name;
                return true;
            case Place::Status:
                return StatusKey(name);
            default:
                return true;
        }
    }

    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception&) {
        JsonError = true;
        JsonErrorAt = position;
        return false;
    }

  private:
    // Keeps the first fault and returns false, so that a callback can return the result directly
    // and thereby stop the parser.
    bool Fail(Reason why, std::string key = {}) {
        if (Fault == Reason::None) {
            Fault = why;
            FaultKey = std::move(key);
        }
        return false;
    }

    bool Once(bool& seen, const std::string& name) {
        if (seen) return Fail(Reason::WebTwice, name);
        seen = true;
        return true;
    }

    // An object (or else an array) begins.
    bool Open(bool object) {
        switch (FPlace) {
            case Place::Start:
                if (!object) break;
                FPlace = Place::Document;
                return true;
            case Place::Document:
                if (FMemberIsBody) {
                    if (object) return Fail(Reason::WebBodyNotList);
                    FPlace = Place::Body;
                    return true;
                }
                if (FMemberIsStatus) {
                    if (!object) return Fail(Reason::WebStatusNotObject);
                    FPlace = Place::Status;
                    return true;
                }
                // An unknown member such as "x":{"a":[1]} is passed over by depth: 1 at its brace,
                // 2 at the bracket, back to 1 and then 0, where reading resumes in Document.
                return StartSkip(Place::Document);
            case Place::Body:
                if (!object) return Fail(Reason::WebEntryNotObject);
                FSink.BeginRecord();
                FPlace = Place::Record;
                return true;
            case Place::Record:
                return Fail(Reason::WebValueNotText, FKey);
            case Place::Status:
                // A known status member must hold a number or a string, so an object or array
                // there is a fault; under an unknown member it is skipped, and reading returns to
                // Status.
                if (const auto wrong = WrongStatusValue()) return Fail(wrong->first, wrong->second);
                return StartSkip(Place::Status);
            case Place::Skip:
                ++FSkipDepth;
                return true;
            case Place::Done:
                break;
        }
        return Fail(Reason::WebNotObject);
    }

    // A value that is neither an object nor an array where the reply's shape wants one.
    bool Scalar() {
        switch (FPlace) {
            case Place::Start:
                return Fail(Reason::WebNotObject);
            case Place::Document:
                if (FMemberIsBody) {
                    FMemberIsBody = false;
                    return Fail(Reason::WebBodyNotList);
                }
                if (FMemberIsStatus) return Fail(Reason::WebStatusNotObject);
                // A plain value of an unknown member needs no skipping, as the next key or the
                // closing brace follows directly.
                return true;
            case Place::Body:
                return Fail(Reason::WebEntryNotObject);
            case Place::Record:
                return Fail(Reason::WebValueNotText, FKey);
            case Place::Status:
                if (const auto wrong = WrongStatusValue()) return Fail(wrong->first, wrong->second);
                return true;
            default:
                return true;
        }
    }

    // The depth starts at 1 for the object or array just opened; Open adds one for each nested
    // one, and EndSkip takes one off at each end.
    bool StartSkip(Place back) {
        FSkipBack = back;
        FSkipDepth = 1;
        FPlace = Place::Skip;
        return true;
    }
    bool EndSkip() {
        if (FPlace == Place::Skip && --FSkipDepth == 0) {
            FPlace = FSkipBack;
            if (FPlace == Place::Document) FMemberIsBody = FMemberIsStatus = false;
        }
        return true;
    }

    bool StatusKey(const std::string& name) {
        static constexpr std::array<std::pair<std::string_view, StatusMember>, 4> Known{
            {{"code", StatusMember::Code},
             {"message", StatusMember::Message},
             {"extra_message", StatusMember::ExtraMessage},
             {"failed_permid", StatusMember::FailedPermId}}};
        // Reset first: otherwise an unknown key after "code" would still count as Code, and its
        // value would be checked and stored as the code.
        FMember = StatusMember::Other;
        for (const auto& [known, member] : Known) {
            if (name == known) FMember = member;
        }
        switch (FMember) {
            case StatusMember::Code:
                return Once(FHaveCode, name);
            case StatusMember::Message:
                return Once(FHaveMessage, name);
            case StatusMember::ExtraMessage:
                return Once(FHaveExtra, name);
            case StatusMember::FailedPermId:
                return Once(FHavePermId, name);
            case StatusMember::Other:
                break;
        }
        return true;
    }

    // What is wrong with a status member of this kind holding anything but a number or a
    // string, where it must hold one; nothing for a member the reader does not know.
    std::optional<std::pair<Reason, std::string>> WrongStatusValue() const {
        switch (FMember) {
            case StatusMember::Code:
                return std::pair{Reason::WebCodeNotNumber, std::string()};
            case StatusMember::FailedPermId:
                return std::pair{Reason::WebPermIdNotNumber, std::string()};
            case StatusMember::Message:
                return std::pair{Reason::WebValueNotText, std::string("message")};
            case StatusMember::ExtraMessage:
                return std::pair{Reason::WebValueNotText, std::string("extra_message")};
            case StatusMember::Other:
                break;
        }
        return std::nullopt;
    }

    bool StatusText(std::string& value) {
        switch (FMember) {
            case StatusMember::Message:
                Status.Message = std::move(value);
                return true;
            case StatusMember::ExtraMessage:
                Status.ExtraMessage = std::move(value);
                return true;
            case StatusMember::FailedPermId: {
                int64_t id = 0;
                // The digit check comes before the parse so that signs and spaces are refused:
                // "12" gives 12, while "", "-1" and "+5" fail as WebPermIdNotNumber.
                const bool digits =
                    !value.empty() && value.find_first_not_of("0123456789") == std::string::npos;
                const bool valid = digits && ParseInt64(value, id);
                return PermId(valid, id);
            }
            case StatusMember::Code:
                // A code in quotes, such as "0", is refused even though its digits could be read.
                return Code(false, 0);
            case StatusMember::Other:
                break;
        }
        return true;
    }

    bool Code(bool valid, int64_t value) {
        if (!valid) return Fail(Reason::WebCodeNotNumber);
        Status.Code = value;
        return true;
    }
    bool PermId(bool valid, int64_t value) {
        if (!valid) return Fail(Reason::WebPermIdNotNumber);
        Status.FailedPermId = value;
        return true;
    }

    WebRecordSink& FSink;
    Place FPlace = Place::Start;
    Place FSkipBack = Place::Document;
    size_t FSkipDepth = 0;
    bool FMemberIsBody = false;
    bool FMemberIsStatus = false;
    StatusMember FMember = StatusMember::Other;
    // The current record's key, held from key() until its value arrives, and named in the fault if
    // that value is not a string.
    std::string FKey;
    bool FHaveBody = false, FHaveStatus = false, FHaveCode = false, FHaveMessage = false,
         FHaveExtra = false, FHavePermId = false;
};

class RecordCollector final : public WebRecordSink {
  public:
    void BeginRecord() override { Records.emplace_back(); }
    // Relies on BeginRecord having been called, since back() on an empty vector is undefined; the
    // reader calls it at each record's opening brace, before any field.
    void Field(std::string_view key, std::string_view value) override {
        Records.back().Fields.emplace_back(key, value);
    }
    std::vector<TRecord> Records;
};

}  // namespace

TWebStatus ReadWebReply(std::string_view json, std::string_view command, WebRecordSink& sink) {
    JsonReplyReader reader(sink);
    // The parser takes a NUL byte for the end of its input; in JSON none may stand anywhere.
    const size_t nul = json.find('\0');
    if (nul != std::string_view::npos) {
        // Set by hand because the parser is not run at all; Finish then returns false, and the
        // sink has received nothing.
        reader.JsonError = true;
        reader.JsonErrorAt = nul + 1;
    } else {
        // The result can be dropped, since the reader holds the outcome. By default the parser
        // also demands the end of input after the object, so trailing text ends in parse_error.
        Json::sax_parse(json.data(), json.data() + json.size(), &reader);
    }
    // The move is written out because a member of a local is not moved from implicitly on return.
    if (reader.Finish()) return std::move(reader.Status);
    Failure failure = FailureOf(Failure::Kind::WebReplyUnusable, reader.Fault);
    failure.Word = command;
    failure.Name = reader.FaultKey;
    if (reader.JsonError) {
        // Looked at only after a syntax error, as the parser itself rejects ill-formed UTF-8. A
        // bad byte anywhere in the text takes precedence, even one beyond the place where parsing
        // stopped.
        const size_t valid = WellFormedUtf8Prefix(json);
        failure.Why = valid < json.size() ? Reason::WebNotUtf8 : Reason::WebNotJson;
        // The position counts from 1 in both cases: with 4 well-formed bytes before the bad one,
        // Limit is 5.
        failure.Limit = static_cast<int64_t>(valid < json.size() ? valid + 1 : reader.JsonErrorAt);
    }
    throw FailureCarrier{std::move(failure)};
}

TWebReply ReadWebReply(std::string_view json, std::string_view command) {
    RecordCollector collector;
    // If this throws, the collector goes with it, so a caller never sees the records of a reply
    // that failed partway.
    TWebStatus status = ReadWebReply(json, command, collector);
    return {std::move(collector.Records), std::move(status)};
}

}  // namespace kestrin
