// Secrets kept in files of their own (PassFile, ApiKeyFile), so that the settings file need
// not hold one: systemd hands a unit's credentials over as such files (LoadCredential=).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kestrin::tool {

// The largest secret file read: a password or API key takes a line, and a file named by
// mistake (a log, a disk image) must not be read whole.
inline constexpr std::size_t kMaxSecretFileBytes = 64 * 1024;

// The secret in a secret file's bytes: its first line, without a UTF-8 byte order mark in
// front, without its end (LF, CR LF or a lone CR; the last line may have none) and without
// blanks or tabs at either end, as a value in the settings. Nothing when that leaves it empty.
std::optional<std::string_view> SecretOfFile(std::string_view bytes);

// The secret in the file at path, read once and at most kMaxSecretFileBytes of it. A missing,
// unreadable, oversized or empty file is a TSettingsError naming the path and key, the setting
// that names it, never anything the file holds.
std::string ReadSecretFile(const std::string& path, std::string_view key);

}  // namespace kestrin::tool
