// The ids of the virtual servers that are never stopped, from the "Exclude" setting.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace kestrin::tool {

class TExcludeList {
  public:
    // Entries are separated by ",", trimmed of blanks and tabs; empty entries are skipped.
    // Every other entry must be a signed 64-bit integer, decimal or hexadecimal as other
    // settings are written ("05", " 5" and "$5" all name server 5). Raises TSettingsError naming
    // the first entry that is not, so that a typing error can never leave a server unprotected.
    static TExcludeList Parse(std::string_view setting);

    bool Contains(int64_t serverId) const;

  private:
    std::vector<int64_t> FIds;
};

}  // namespace kestrin::tool
