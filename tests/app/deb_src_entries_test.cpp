// scripts/deb-src-entries, which scripts/setup uses to let the browser build fetch Debian's
// source packages from wherever the machine gets its binary ones.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/shell_run.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// Runs the script with the folder as its one argument and returns what it printed, for the tests
// to compare whole. Both paths are quoted so that spaces in them survive the shell.
std::string EntriesFor(const fs::path& aptDir) {
  const test_support::ShellRun run =
      test_support::Shell("\"" + std::string(EMBER_SOURCE_DIR) + "/scripts/deb-src-entries\" \"" + aptDir.string() + "\"");
  // Not fatal: after a failed exit the output is still returned and compared.
  EXPECT_EQ(run.exitCode, 0) << run.output;
  return run.output;
}

TEST(DebSrcEntries, FollowEveryDebEntryOfBothSourceFormats) {
  test_support::TempFolder apt{"emberchef-apt"};
  // An ofstream makes no folders, so without this the writes below would fail silently.
  fs::create_directories(apt.path() / "sources.list.d");
  // Only the middle line counts: its bracketed options become fields and "# near" is dropped. The
  // temporary stream closes, and so flushes, at the end of the statement.
  std::ofstream(apt.path() / "sources.list")
      << "# deb file:/srv/commented/debian bookworm main\n"
         "deb [arch=amd64 signed-by=/keys/mirror.gpg] file:/srv/mirror/debian bookworm main contrib # near\n"
         "deb-src file:/srv/already/debian bookworm main\n";
  std::ofstream(apt.path() / "sources.list.d" / "local.sources")
      << "Types: deb\n# a comment\nURIs: file:/srv/proxy/debian-security\nSuites: bookworm-security\n"
         "Components: main\nSigned-By: /keys/security.gpg\n\n"
         "Types: deb\nURIs: file:/srv/off/debian\nSuites: bookworm\nEnabled: no\n";
  // What setup wrote before is not read again.
  std::ofstream(apt.path() / "sources.list.d" / "emberchef-sources.sources")
      << "Types: deb\nURIs: file:/srv/stale/debian\nSuites: bookworm\n";
  // Two stanzas remain, sources.list first, each ending in a blank line.
  EXPECT_EQ(EntriesFor(apt.path()),
            "Types: deb-src\nURIs: file:/srv/mirror/debian\nSuites: bookworm\nComponents: main contrib\n"
            "Architectures: amd64\nSigned-By: /keys/mirror.gpg\n\n"
            "Types: deb-src\nURIs: file:/srv/proxy/debian-security\nSuites: bookworm-security\n"
            "Components: main\nSigned-By: /keys/security.gpg\n\n");
}

TEST(DebSrcEntries, NothingWhenTheMachineHasNoDebEntry) {
  test_support::TempFolder apt{"emberchef-apt"};
  // With neither list present the script must still exit with 0, which EntriesFor checks.
  EXPECT_EQ(EntriesFor(apt.path()), "");
}

}  // namespace
