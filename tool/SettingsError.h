// A setting whose value the run cannot use safely.
#pragma once

#include <kestrin/KestrinTS3.h>

namespace kestrin::tool {

class TSettingsError : public Exception {
  public:
    using Exception::Exception;
    const char* ClassName() const noexcept override { return "TSettingsError"; }
};

}  // namespace kestrin::tool
