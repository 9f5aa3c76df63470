#pragma once

#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <system_error>

namespace test_support {

// Runs `body` in a child process as an ordinary user, so that permission bits apply: as
// nobody (uid and gid 65534) when the tests run as root, who may write anything, after
// handing `folder` and everything in it to that user. Returns what the body returned (empty
// when it passed) or how the child ended. The body must not use gtest assertions: they would
// be lost with the child.
inline std::string AsOrdinaryUser(const std::filesystem::path& folder, const std::function<std::string()>& body) {
  constexpr uid_t NOBODY = 65534;
  int channel[2];
  if (::pipe(channel) != 0) return "AsOrdinaryUser: pipe failed";
  const pid_t child = ::fork();
  if (child < 0) return "AsOrdinaryUser: fork failed";
  if (child == 0) {
    ::close(channel[0]);
    std::string result;
    if (::geteuid() == 0) {
      std::error_code error;
      ::chown(folder.c_str(), NOBODY, NOBODY);
      for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error)) {
        ::lchown(entry.path().c_str(), NOBODY, NOBODY);
      }
      if (::setgroups(0, nullptr) != 0 || ::setgid(NOBODY) != 0 || ::setuid(NOBODY) != 0) {
        result = "AsOrdinaryUser: could not become uid 65534";
      }
    }
    if (result.empty()) result = body();
    std::size_t written = 0;
    while (written < result.size()) {
      const ssize_t n = ::write(channel[1], result.data() + written, result.size() - written);
      if (n <= 0) break;
      written += static_cast<std::size_t>(n);
    }
    ::_exit(0);
  }
  ::close(channel[1]);
  std::string result;
  char buffer[4096];
  ssize_t n = 0;
  while ((n = ::read(channel[0], buffer, sizeof buffer)) > 0) result.append(buffer, static_cast<std::size_t>(n));
  ::close(channel[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status)) return "AsOrdinaryUser: the child ended with signal " + std::to_string(WTERMSIG(status));
  return result;
}

}  // namespace test_support
