#include "query/core/Reply.h"

#include <algorithm>
#include <array>

#include "query/core/ErrorId.h"
#include "query/core/Greeting.h"
#include "query/core/LineEnd.h"
#include "query/core/Records.h"
#include "query/core/ReplyLines.h"
#include "query/core/ReplyScan.h"
#include "query/core/TextCodec.h"
#include "text/Utf8.h"

namespace kestrin {

namespace {

// Most replies are an error line, with a data line and the greeting at most: room for them at
// once rather than step by step.
constexpr size_t UsualLines = 4;

// How many of the first reply's lines are the greeting: the line "TS3" and the welcome lines
// after it, never the reply's last line. Over SSH the welcome line may arrive after the first
// command went out; it is still no data of that command.
size_t GreetingLineCount(const std::vector<std::string_view>& lines) {
    if (lines.size() < 2 || lines.front() != GreetingLine) return 0;
    size_t count = 1;
    while (count + 1 < lines.size() && lines[count].starts_with(WelcomeWord)) ++count;
    return count;
}

}  // namespace

Reply::Reply(ReplyBytes bytes, const ReplyScan& scan, std::optional<size_t> greetingLines)
    : FBytes(std::move(bytes)) {
    ReadLines(scan, greetingLines);
}

Reply::Reply(std::string_view bytes, std::optional<size_t> greetingLines) : FBytes(bytes) {
    ReadLines(ReplyScan(), greetingLines);
}

Reply::Reply(RecordSet records, ReplyStatus status)
    : FValues(new ValuesPart{std::move(records), std::move(status), {}}),
      FErrorId(FValues->Status.Code) {}

// The lines a raw server would have sent: the data line when there are records, then the error
// line. Once, by whichever accessor asks first.
void Reply::MakeText() const {
    if (!FValues) return;
    std::call_once(FValues->TextMade, [this] {
        if (!FValues->Records.Empty()) {
            AppendDataLine(FRepaired, FValues->Records);
            FRepaired += LineEnd;
        }
        AppendErrorLine(FRepaired, FValues->Status);
        FRepaired += LineEnd;
        SplitReplyLines(FRepaired, FLines);
    });
}

std::string_view Reply::Bytes() const {
    if (!FValues) return FBytes.View();
    MakeText();
    return FRepaired;
}

const std::vector<std::string_view>& Reply::Lines() const {
    MakeText();
    return FLines;
}

// The text is the bytes themselves when they are well-formed UTF-8 (the usual case, without a
// copy), else a repaired copy; its lines are views into it.
void Reply::ReadLines(const ReplyScan& scan, std::optional<size_t> greetingLines) {
    const std::string_view bytes = FBytes.View();
    FLines.reserve(UsualLines);
    if (scan.WellFormed(bytes)) {
        scan.SplitLines(bytes, FLines);
    } else {
        FRepaired = bytes;
        RepairUtf8(FRepaired);
        SplitReplyLines(FRepaired, FLines);
    }
    if (greetingLines)
        FOwnLinesFrom =
            std::max(std::min(*greetingLines, FLines.size()), GreetingLineCount(FLines));
    FErrorId = ErrorIdOf(ErrorLine());
}

std::string_view Reply::ErrorLine() const {
    MakeText();
    return FLines.empty() ? std::string_view() : FLines.back();
}

bool Reply::HasDataLine() const noexcept {
    if (FValues) return !FValues->Records.Empty();
    return FLines.size() >= FOwnLinesFrom + 2;
}

std::string_view Reply::DataLine() const {
    if (!HasDataLine()) return {};
    MakeText();
    return FLines[FLines.size() - 2];
}

std::vector<TRecord> Reply::Records() const {
    if (FValues) return FValues->Records.ToRecords();
    return ParseRecords(DataLine());
}

TError Reply::ReadError(const std::string& command) const {
    TError error;
    error.Id = FErrorId.value_or(0);
    error.Command = command;
    if (FValues) {
        error.Msg = FValues->Status.Message;
        error.FailedPermId = FValues->Status.FailedPermId;
        return error;
    }
    static constexpr std::array<std::string_view, 2> Keys{"msg", "failed_permid"};
    const auto values = codec::FindRawValues(ErrorLine(), Keys);
    if (values[0].Found) error.Msg = codec::Unescape(values[0].Text);
    error.FailedPermId = codec::ToInt64OrMarker(values[1]);
    return error;
}

}  // namespace kestrin
