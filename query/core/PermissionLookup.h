// How a refusal for lack of a permission names the permission: the server is asked for its name
// ("permget"), and the built-in table guesses when it does not tell (FallbackPermissionName).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrin {

class PermissionLookup {
  public:
    // command: the refused command's first word; failedPermId: the refusal's failed_permid.
    PermissionLookup(std::string_view command, int64_t failedPermId, bool resolveNames) noexcept
        : FCommand(command), FFailedPermId(failedPermId), FResolveNames(resolveNames) {}

    // Whether the refusal gets the permission's text at all.
    bool NamesPermission() const noexcept { return FResolveNames && FFailedPermId > 0; }
    int64_t FailedPermId() const noexcept { return FFailedPermId; }
    // Whether the server is asked ("permget" with the permid): not for a refused "permget"
    // itself, which is not looked up again.
    bool AsksServer() const noexcept;
    // The text from the lookup's outcome: "#N (name)" from its permsid, the table's guess
    // "#N (name?)" when there is none (no lookup, or it failed or was refused), else "#N".
    std::string Text(const std::optional<std::string>& permsid) const;

  private:
    std::string_view FCommand;
    int64_t FFailedPermId;
    bool FResolveNames;
};

}  // namespace kestrin
