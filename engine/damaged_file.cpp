/*
 * Picks the first number whose name is free for the file and its side files alike, then renames
 * whatever exists. The first rename that fails ends the call, and what was moved before it stays
 * moved.
 */
#include "engine/damaged_file.h"

#include <cstdio>
#include <string>
#include <system_error>

namespace engine {
namespace {

constexpr const char* SIDE_FILE_SUFFIXES[] = {"-journal", "-wal", "-shm"};

std::string Quoted(const std::filesystem::path& path) { return "\"" + path.string() + "\""; }

// Looks at the link itself, not its target, so a dangling symbolic link still counts as present.
bool Exists(const std::filesystem::path& path) {
  std::error_code ignored;
  return std::filesystem::exists(std::filesystem::symlink_status(path, ignored));
}

// A name is taken when the copy or any of its side files is there.
bool Taken(const std::filesystem::path& aside) {
  if (Exists(aside)) return true;
  for (const char* suffix : SIDE_FILE_SUFFIXES) {
    std::filesystem::path side = aside;
    side += suffix;
    if (Exists(side)) return true;
  }
  return false;
}

}  // namespace

Result<std::filesystem::path> MoveDamagedFileAside(const std::filesystem::path& file, int limit) {
  for (int n = 1; n <= limit; ++n) {
    std::filesystem::path aside = file;
    // Appends to the name without a separator: "a.db" becomes "a.db.damaged-1", and its log
    // "a.db.damaged-1-wal".
    aside += ".damaged-" + std::to_string(n);
    if (Taken(aside)) continue;

    std::error_code moved;
    // A file that is already gone leaves only its side files to move.
    if (Exists(file)) std::filesystem::rename(file, aside, moved);
    // Still clear when the rename was skipped, so a missing main file is no error.
    if (moved) return Error{"renaming it to " + Quoted(aside) + ": " + moved.message()};
    for (const char* suffix : SIDE_FILE_SUFFIXES) {
      std::filesystem::path side = file;
      side += suffix;
      if (!Exists(side)) continue;
      std::filesystem::path sideAside = aside;
      sideAside += suffix;
      std::filesystem::rename(side, sideAside, moved);
      if (moved) return Error{"renaming " + Quoted(side) + " to " + Quoted(sideAside) + ": " + moved.message()};
    }
    return aside;
  }
  return Error{"there are already " + std::to_string(limit) + " damaged copies beside it"};
}

}  // namespace engine
