/*
 * Replaces files by way of a sibling ".partial" file, reads them whole, and builds on both to keep
 * an id stable between runs. A write creates, fills, flushes and then renames, so the target keeps
 * its old content until the new one is complete.
 */
#include "clients/net/private_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

#include "clients/net/outbox.h"

namespace clients::net {

bool WritePrivateFile(const std::filesystem::path& file, std::string_view content, std::string* error) {
  auto fail = [&](const std::string& what) {
    if (error != nullptr) *error = what + " " + file.string() + ": " + std::strerror(errno);
    return false;
  };
  std::error_code ignored;
  // A folder that cannot be made shows up as a failed open below.
  std::filesystem::create_directories(file.parent_path(), ignored);
  std::filesystem::path partial = file;
  partial += ".partial";
  ::unlink(partial.c_str());
  // O_EXCL refuses an existing name, which is why a partial file left by a killed run is unlinked
  // first.
  const int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return fail("cannot create");
  std::size_t written = 0;
  // A write may take fewer bytes than asked: if 6 of 10 go out, the next round starts at offset 6
  // with 4 left.
  while (written < content.size()) {
    const ssize_t n = ::write(fd, content.data() + written, content.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      ::unlink(partial.c_str());
      return fail("cannot write");
    }
    written += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    ::unlink(partial.c_str());
    return fail("cannot flush");
  }
  if (::rename(partial.c_str(), file.c_str()) != 0) {
    ::unlink(partial.c_str());
    return fail("cannot replace");
  }
  // A file left by an older build with wider permissions is narrowed too.
  ::chmod(file.c_str(), 0600);
  return true;
}

std::optional<std::string> ReadWholeFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string PersistentRandomId(const std::filesystem::path& file, std::string_view prefix) {
  if (std::optional<std::string> stored = ReadWholeFile(file)) {
    while (!stored->empty() && (stored->back() == '\n' || stored->back() == ' ')) stored->pop_back();
    // A stored id comes back without the prefix being checked or added; an empty or overlong one
    // is replaced below.
    if (!stored->empty() && stored->size() <= 100) return *stored;
  }
  std::string id = std::string(prefix) + NewUuidV4();
  // The result is ignored: after a failed write the caller still gets an id, but the next run
  // makes another.
  WritePrivateFile(file, id, nullptr);
  return id;
}

}  // namespace clients::net
