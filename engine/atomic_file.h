#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "engine/result.h"

namespace engine {

// Replaces `file` with `content` in one step: a crash or a power cut leaves the old content or
// the new, never a mix. The content goes to "<file>.partial" (readable and writable by its
// owner only, 0600, from its first byte), is synced, and renamed over `file`, and the folder
// is synced; a link at `file` is replaced, not followed. The partial file is removed on every
// failure. The error says which step failed on which file, and why.
Result<void> WriteFileAtomically(const std::filesystem::path& file, std::string_view content);

// The whole file, or nothing when it cannot be read.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& file);

}  // namespace engine
