/*
 * Finds changes by comparing two snapshots of the folder, each a map from relative path to time
 * and size. Poll then keeps the newer one, so the next poll compares against it.
 */
#include "engine/file_watcher.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace engine {

// Snapshot reads root_ and watched_, so files_ must stay declared after both.
FileWatcher::FileWatcher(std::filesystem::path root, std::function<bool(const std::filesystem::path&)> watched)
    : root_(std::move(root)), watched_(std::move(watched)), files_(Snapshot()) {}

std::map<std::filesystem::path, FileWatcher::Stamp> FileWatcher::Snapshot() const {
  std::map<std::filesystem::path, Stamp> files;
  std::error_code error;
  // A file that goes while the folder is walked is simply not in this snapshot.
  for (std::filesystem::recursive_directory_iterator it(root_, error), end; !error && it != end; it.increment(error)) {
    std::error_code statError;
    if (!it->is_regular_file(statError)) continue;
    std::filesystem::path relative = it->path().lexically_relative(root_);
    if (watched_ && !watched_(relative)) continue;
    Stamp stamp{it->last_write_time(statError), it->file_size(statError)};
    if (!statError) files.emplace(std::move(relative), stamp);
  }
  return files;
}

std::vector<std::filesystem::path> FileWatcher::Poll() {
  std::map<std::filesystem::path, Stamp> now = Snapshot();
  std::vector<std::filesystem::path> changed;
  for (const auto& [path, stamp] : now) {
    auto before = files_.find(path);
    if (before == files_.end() || !(before->second == stamp)) changed.push_back(path);
  }
  // Only paths missing from the new snapshot are added here, so no path is reported twice.
  for (const auto& [path, stamp] : files_) {
    if (!now.contains(path)) changed.push_back(path);
  }
  std::sort(changed.begin(), changed.end());
  // Replaced last, as both loops above still need the old snapshot.
  files_ = std::move(now);
  return changed;
}

}  // namespace engine
