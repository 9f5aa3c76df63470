#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "engine/atomic_file.h"

namespace clients::net {

// An id kept in a file of the data folder across runs.
struct PersistentId {
  std::string id;
  // Why the id could not be kept (this run's id is then new and lasts for the run), or empty.
  std::string notKept;
  // The file held something that is not an id; it was replaced by a new one.
  bool replacedInvalid = false;
};

// Reads the id kept in `file` when it holds one (`isValid`, or any text up to 100 characters),
// else makes a new random one (prefix + UUID v4) and writes it there, private and in one step.
PersistentId LoadOrMakePersistentId(const std::filesystem::path& file, std::string_view prefix = {},
                                    const std::function<bool(std::string_view)>& isValid = {});
// The id alone, for callers that need no word when it cannot be kept.
std::string PersistentRandomId(const std::filesystem::path& file, std::string_view prefix = {});

}  // namespace clients::net
