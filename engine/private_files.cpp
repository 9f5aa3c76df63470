#include "engine/private_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <system_error>

#include "engine/log.h"

namespace engine {
namespace {

std::string Quoted(const std::filesystem::path& path) { return "\"" + path.string() + "\""; }

// Takes the group's and others' bits off one entry (not following a link); the reason when it
// cannot. The owner's bits stay as they are: a file made read-only on purpose stays so.
std::optional<std::string> Narrow(const std::filesystem::path& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) return std::nullopt;  // gone meanwhile
  if (!S_ISDIR(status.st_mode) && !S_ISREG(status.st_mode)) return std::nullopt;  // links and the like
  if ((status.st_mode & 077) == 0) return std::nullopt;
  if (::chmod(path.c_str(), status.st_mode & 07700) != 0) return Quoted(path) + ": " + std::strerror(errno);
  return std::nullopt;
}

}  // namespace

void MakePrivateFolder(const std::filesystem::path& folder) {
  if (folder.empty()) return;
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  int failures = 0;
  std::string first;
  auto narrow = [&](const std::filesystem::path& path) {
    if (std::optional<std::string> problem = Narrow(path)) {
      if (failures++ == 0) first = std::move(*problem);
    }
  };
  narrow(folder);
  // Its own entries only: a folder given by hand (--data-dir) may hold far more than the game's.
  for (auto entry = std::filesystem::directory_iterator(folder, error);
       !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
    narrow(entry->path());
  }
  if (failures > 0) {
    Log::Warning("data folder " + Quoted(folder) + ": " + std::to_string(failures) +
                 (failures == 1 ? " entry" : " entries") +
                 " could not be made private to its owner (first: " + first + ")");
  }
}

Result<void> CreatePrivateFile(const std::filesystem::path& file) {
  struct stat status {};
  if (::lstat(file.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) {
    std::error_code ignored;
    return Error{Quoted(file) + " is a link (to " + Quoted(std::filesystem::read_symlink(file, ignored)) +
                 "); files in the data folder are never written through a link"};
  }
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd >= 0) {
    ::fchmod(fd, 0600);  // whatever the umask took away
    ::close(fd);
    return {};
  }
  // There already: narrowed. Not a regular file, or not ours to change: whoever opens it says
  // why in its own terms.
  Narrow(file);
  return {};
}

}  // namespace engine
