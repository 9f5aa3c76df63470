#pragma once

#include <filesystem>
#include <functional>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace engine {

// Notices files under a folder that were changed, added or removed, by modification time and
// size. A poll walks the folder: a few dozen files cost a fraction of a millisecond, so a
// caller polls every few hundred milliseconds rather than every frame. No thread, no
// platform notification API: it works the same wherever the standard file system does.
class FileWatcher {
 public:
  // Which files count, by their path relative to the root ("scenes/Level1.json"); all when
  // empty. The files as they are now are the starting point.
  explicit FileWatcher(std::filesystem::path root,
                       std::function<bool(const std::filesystem::path& relative)> watched = {});

  // The files (relative to the root, sorted) that changed, appeared or went since the last
  // poll or the construction.
  std::vector<std::filesystem::path> Poll();

  const std::filesystem::path& root() const { return root_; }

 private:
  struct Stamp {
    std::filesystem::file_time_type modified;
    std::uintmax_t size = 0;
    bool operator==(const Stamp&) const = default;
  };
  std::map<std::filesystem::path, Stamp> Snapshot() const;

  std::filesystem::path root_;
  std::function<bool(const std::filesystem::path&)> watched_;
  std::map<std::filesystem::path, Stamp> files_;
};

}  // namespace engine
