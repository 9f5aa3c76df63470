/*
 * Checks that WriteFileAtomically swaps in new content as a whole: a successful write replaces
 * whatever sits at the path, and a write that fails half way leaves the old content readable. Each
 * test prepares files in its own TempFolder, writes once, then inspects the folder with
 * ReadWholeFile and plain file calls.
 */
#include "engine/atomic_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "support/temp_folder.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

TEST(AtomicFile, ReplacesTheContentPrivatelyAndReplacesALinkInsteadOfFollowingIt) {
  test_support::TempFolder folder;
  const fs::path file = folder.path() / "id";
  const fs::path target = folder.path() / "elsewhere";
  std::ofstream(target) << "theirs";
  fs::create_symlink(target, file);
  // With the umask cleared, only the writer can narrow the mode, so the 0600 check below does not
  // depend on the environment.
  const mode_t old = ::umask(0);
  const Result<void> written = WriteFileAtomically(file, "mine");
  ::umask(old);
  ASSERT_TRUE(written) << written.error();
  EXPECT_FALSE(fs::is_symlink(file));
  EXPECT_EQ(*ReadWholeFile(file), "mine");
  EXPECT_EQ(*ReadWholeFile(target), "theirs");
  struct stat status {};
  ASSERT_EQ(::stat(file.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0600u);
}

// A disk that fills up while writing (a file size limit makes it so here): the old content
// stays and no partial file is left.
TEST(AtomicFile, AFullDiskKeepsTheOldContentAndLeavesNoPartialFile) {
  test_support::TempFolder folder;
  const fs::path file = folder.path() / "game-analytics-user-id";
  std::ofstream(file) << "the old id";
  // The size limit and the ignored signal hold for a whole process, so a child takes them. Unless
  // ignored, SIGXFSZ would kill it before the write could return an error.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{1024, 1024};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const Result<void> written = WriteFileAtomically(file, std::string(64 * 1024, 'x'));
    ::_exit(!written && written.error().find("cannot write") != std::string::npos ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the write did not fail saying so";
  EXPECT_EQ(*ReadWholeFile(file), "the old id");
  EXPECT_FALSE(fs::exists(file.string() + ".partial"));
}

}  // namespace
}  // namespace engine
