#include <kestrin/KestrinTS3.h>
#include "query/Messages.h"

namespace kestrin {

namespace {
constexpr int64_t EmptyResultId = 1281;
}

void TKestrinTS3::CheckError(TError& error) {
    const std::lock_guard operation(FOperation);
    if (!ReadErrorLine(error)) return;
    // A refusal for lack of a permission costs one more exchange: the lookup of its name.
    if (ResolvePermissionNames && error.FailedPermId > 0) NameMissingPermission(error);
    throw TTS3Error(error);
}

bool TKestrinTS3::ReadErrorLine(TError& error) const {
    if (FLines.empty()) throw TListIndexError(std::string(messages::NoReply));
    const std::string_view line = FLines.back();
    error.Id = GetInt64Value("id", line);
    error.Msg = GetValue("msg", line);
    error.Command = FLastCommand;
    error.FailedPermId = GetInt64Value("failed_permid", line);
    return error.Id > 0 && !(error.Id == EmptyResultId && IgnoreEmptyResult);
}

}  // namespace kestrin
