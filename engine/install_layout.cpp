/*
 * Finds the data that belongs to the running program and tests whether a folder can serve as its
 * assets. The lookup is path arithmetic on the location of the executable, with an empty path
 * standing for failure. The test goes from the folder itself down to its contents and returns the
 * first thing that is wrong as an error.
 */
#include "engine/install_layout.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
#include <system_error>

namespace engine {

std::filesystem::path ProgramFolder() {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : program.parent_path();
}

std::filesystem::path InstalledDataFolder(std::string_view name) {
  const std::filesystem::path program = ProgramFolder();
  if (program.empty()) return {};
  // With the program at /opt/game/bin/run and the name "demo", ProgramFolder gives /opt/game/bin
  // and the result is /opt/game/share/demo. Only the text of the path is worked on, so the folder
  // need not exist.
  return (program.parent_path() / "share" / std::string(name)).lexically_normal();
}

Result<void> CheckAssetsFolder(const std::filesystem::path& folder) {
  const std::string quoted = "\"" + folder.string() + "\"";
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(folder, error);
  if (!std::filesystem::exists(status)) return Error{quoted + " does not exist"};
  if (!std::filesystem::is_directory(status)) return Error{quoted + " is not a folder"};
  // A folder that cannot be listed or entered would otherwise look empty.
  if (::access(folder.c_str(), R_OK | X_OK) != 0) {
    return Error{quoted + " cannot be read (" + std::strerror(errno) + ")"};
  }
  const std::filesystem::path buildList = folder / "build.json";
  // The overload with an error code does not throw; a failed query counts as "no".
  if (!std::filesystem::is_regular_file(buildList, error)) {
    return Error{quoted + " holds no build.json (the list of scenes; an assets folder holds it beside scenes/)"};
  }
  if (!std::ifstream(buildList).is_open()) return Error{"\"" + buildList.string() + "\" cannot be read"};
  const std::filesystem::path scenes = folder / "scenes";
  if (!std::filesystem::is_directory(scenes, error)) {
    return Error{quoted + " holds no scenes/ folder (the scene files; an assets folder holds it beside build.json)"};
  }
  if (::access(scenes.c_str(), R_OK | X_OK) != 0) {
    return Error{"\"" + scenes.string() + "\" cannot be read (" + std::strerror(errno) + ")"};
  }
  return {};
}

}  // namespace engine
