#pragma once

#include <filesystem>
#include <string>

#include "support/shell_run.h"

namespace test_support {

// The game binary of this build, beside the test binaries' folder.
inline std::filesystem::path GameBinary() {
  return std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / "app" / "emberchef";
}

// One run of the game binary with these arguments: its exit code, and stdout and stderr.
inline ShellRun RunGame(const std::string& arguments) { return Shell(GameBinary().string() + " " + arguments); }

}  // namespace test_support
