#include "engine/data_folder.h"

#include <cstdlib>

namespace engine {
namespace {

// An unset or empty variable counts as absent.
const char* Variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

}  // namespace

std::filesystem::path DefaultDataFolder() {
  // The XDG rules ignore a relative XDG_DATA_HOME.
  if (const char* dataHome = Variable("XDG_DATA_HOME");
      dataHome != nullptr && std::filesystem::path(dataHome).is_absolute()) {
    return std::filesystem::path(dataHome) / "emberchef";
  }
  if (const char* home = Variable("HOME")) {
    return std::filesystem::path(home) / ".local" / "share" / "emberchef";
  }
  return std::filesystem::path(".") / "emberchef-data";
}

}  // namespace engine
