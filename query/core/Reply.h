// One complete reply as a value: its bytes as received, its text, its lines and its closing
// error line; or, for a reply that came as values (WebQuery), its records and status, with the
// text the raw protocol would have written made only when it is asked for. The reader makes it once
// and nothing changes it afterwards, so the operation that asked for it, and the accessors of the
// thread that ran that operation, read it without a lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <kestrin/KestrinTS3.h>
#include "query/core/Records.h"
#include "query/core/ReplyBytes.h"

namespace kestrin {

class ReplyScan;

class Reply {
  public:
    // bytes: a complete reply; scan: what was learned of its bytes as they arrived;
    // greetingLines: how many lines stood before the first command (for the first reply of a
    // connection; 0 for any other), which with the greeting's own lines are never its data.
    Reply(ReplyBytes bytes, const ReplyScan& scan, std::optional<size_t> greetingLines);
    // A reply made whole elsewhere.
    Reply(std::string_view bytes, std::optional<size_t> greetingLines);
    // A reply that came as values.
    Reply(RecordSet records, ReplyStatus status);
    // Its lines point into its own text: it stays where it was made.
    Reply(const Reply&) = delete;
    Reply& operator=(const Reply&) = delete;

    std::string_view Bytes() const;
    // Every line, the greeting's included; the last is the error line.
    const std::vector<std::string_view>& Lines() const;
    std::string_view ErrorLine() const;
    // The line before the error line, when it is the reply's own and not the greeting's.
    bool HasDataLine() const noexcept;
    std::string_view DataLine() const;
    std::vector<TRecord> Records() const;
    // The records, for a reply that came as values; nothing for one read from bytes.
    const RecordSet* Values() const noexcept { return FValues ? &FValues->Records : nullptr; }

    // The error line's id when it is a plain decimal number of 0 or above; nothing when it
    // cannot tell success from failure.
    std::optional<int64_t> ErrorId() const noexcept { return FErrorId; }
    // The whole error line read into a record for command (its id must be readable).
    TError ReadError(const std::string& command) const;

    // The bytes' memory, for the next reply, once nobody reads this one any more.
    ReplyBytes TakeBytes() noexcept { return std::move(FBytes); }

  private:
    void ReadLines(const ReplyScan& scan, std::optional<size_t> greetingLines);
    void MakeText() const;

    struct ValuesPart {
        RecordSet Records;
        ReplyStatus Status;
        std::once_flag TextMade;
    };

    ReplyBytes FBytes;
    // The text, when the bytes are not well-formed UTF-8, or made from the values.
    mutable std::string FRepaired;
    mutable std::vector<std::string_view> FLines;
    std::unique_ptr<ValuesPart> FValues;
    size_t FOwnLinesFrom = 0;
    std::optional<int64_t> FErrorId;
};

}  // namespace kestrin
