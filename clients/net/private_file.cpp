/*
 * Returns the id stored in a file or, when no valid one can be read, a new one it tries to store.
 */
#include "clients/net/private_file.h"

#include <optional>

#include "clients/net/outbox.h"

namespace clients::net {

PersistentId LoadOrMakePersistentId(const std::filesystem::path& file, std::string_view prefix,
                                    const std::function<bool(std::string_view)>& isValid) {
  PersistentId result;
  std::optional<std::string> stored = engine::ReadWholeFile(file);
  // Strips the newline added on writing, so isValid sees the bare id; a file of only newlines and
  // spaces counts as empty.
  if (stored) {
    while (!stored->empty() && (stored->back() == '\n' || stored->back() == ' ')) stored->pop_back();
    const bool valid = isValid ? isValid(*stored) : !stored->empty() && stored->size() <= 100;
    if (valid) {
      result.id = std::move(*stored);
      return result;
    }
    result.replacedInvalid = !stored->empty();
  }
  result.id = std::string(prefix) + NewUuidV4();
  // A failed write only fills notKept; the new id is returned either way.
  result.notKept = engine::WriteFileAtomically(file, result.id + "\n").error();
  return result;
}

std::string PersistentRandomId(const std::filesystem::path& file, std::string_view prefix) {
  return LoadOrMakePersistentId(file, prefix).id;
}

}  // namespace clients::net
