#include "engine/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

namespace engine {

Result<void> WriteFileAtomically(const std::filesystem::path& file, std::string_view content) {
  std::filesystem::path partial = file;
  partial += ".partial";
  auto fail = [&](const std::string& what, const std::filesystem::path& which) -> Result<void> {
    const int cause = errno;
    ::unlink(partial.c_str());
    return Error{what + " \"" + which.string() + "\": " + std::strerror(cause)};
  };
  std::filesystem::path folder = file.parent_path();
  if (folder.empty()) folder = ".";
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  ::unlink(partial.c_str());  // left by a run that died writing it
  const int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return fail("cannot create", partial);
  std::size_t written = 0;
  while (written < content.size()) {
    const ssize_t n = ::write(fd, content.data() + written, content.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int cause = errno;
      ::close(fd);
      errno = cause;
      return fail("cannot write", partial);
    }
    written += static_cast<std::size_t>(n);
  }
  // Under a umask that clears the owner's bits the file would not even be readable by us.
  if (::fchmod(fd, 0600) != 0 || ::fsync(fd) != 0) {
    const int cause = errno;
    ::close(fd);
    errno = cause;
    return fail("cannot flush", partial);
  }
  if (::close(fd) != 0) return fail("cannot flush", partial);
  if (::rename(partial.c_str(), file.c_str()) != 0) return fail("cannot replace", file);
  // The rename lasts through a power cut only once the folder is on disk too.
  if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return {};
}

std::optional<std::string> ReadWholeFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace engine
