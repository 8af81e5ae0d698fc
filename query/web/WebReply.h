// Reading a WebQuery reply: the JSON text a server answers an HTTP request with,
// {"body":[{...},...],"status":{"code":0,"message":"ok"}}, into the records and the status a
// raw reply's data line and error line give. Knows nothing of sockets or HTTP.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <kestrin/KestrinTS3.h>
#include "query/core/Records.h"

namespace kestrin {

// A reply's "status": what the raw protocol's error line says.
using TWebStatus = ReplyStatus;

// Receives the records of a reply's body as they are read, in order: BeginRecord, then the
// record's fields (values unescaped, as JSON strings they are plain text).
class WebRecordSink {
  public:
    virtual ~WebRecordSink() = default;
    virtual void BeginRecord() = 0;
    virtual void Field(std::string_view key, std::string_view value) = 0;
};

// Reads json as a WebQuery reply, strictly: one object holding "status", an object with
// "code" (a JSON integer of 0 or above, not a string or a fraction) and "message" (a string),
// and optionally "extra_message" (a string) and "failed_permid" (an integer, or a string of
// decimal digits); and optionally "body", an array of objects whose every value is a string
// (absent or empty: no records). Other members of either object are passed over, whatever
// they hold. The text must be well-formed UTF-8 JSON with nothing after the object. Anything
// else throws the failure WebReplyUnusable naming command and what is wrong; records given to
// sink before the fault was found must then be thrown away. Never success for a reply of
// another shape.
TWebStatus ReadWebReply(std::string_view json, std::string_view command, WebRecordSink& sink);

// The same, with the records collected as the raw protocol's Execute returns them.
struct TWebReply {
    std::vector<TRecord> Records;
    TWebStatus Status;
};
TWebReply ReadWebReply(std::string_view json, std::string_view command);

// Records into a set, as they are read.
class RecordSetSink final : public WebRecordSink {
  public:
    explicit RecordSetSink(RecordSet& records) : FRecords(records) {}
    void BeginRecord() override { FRecords.BeginRecord(); }
    void Field(std::string_view key, std::string_view value) override {
        FRecords.Field(key, value);
    }

  private:
    RecordSet& FRecords;
};

}  // namespace kestrin
