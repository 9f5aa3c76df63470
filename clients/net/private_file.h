#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace clients::net {

// Replaces `file` with `content` in one step (a crash leaves the old content or the new), the
// file readable and writable by its owner only (0600) from its first byte. False, with the
// reason in *error, when it cannot be written.
bool WritePrivateFile(const std::filesystem::path& file, std::string_view content, std::string* error);
// The whole file, or nothing when it cannot be read.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& file);

// An id kept in `file` across runs: read when the file holds one, else a new random one
// (prefix + UUID v4) written there. Kept in memory only when the file cannot be written.
std::string PersistentRandomId(const std::filesystem::path& file, std::string_view prefix = {});

}  // namespace clients::net
