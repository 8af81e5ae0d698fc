// The host as the caller writes it: an IPv6 address in brackets ("[2001:db8::1]").
#pragma once

#include <string>
#include <string_view>

namespace kestrin {

// A host that begins with "[" is reached over IPv6.
inline bool IsIpv6Host(std::string_view host) {
    return host.starts_with('[');
}

// The host without its brackets, as a resolver and known_hosts take it.
inline std::string Unbracketed(std::string_view host) {
    if (!IsIpv6Host(host)) return std::string(host);
    host.remove_prefix(1);
    if (host.ends_with(']')) host.remove_suffix(1);
    return std::string(host);
}

}  // namespace kestrin
