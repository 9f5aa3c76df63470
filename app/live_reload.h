#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/file_watcher.h"
#include "engine/object.h"
#include "engine/ref.h"
#include "engine/type_registry.h"

namespace engine {
class World;
}

namespace emberchef {

// Live reload for level makers (--watch): every POLL_SECONDS it looks at the scene, template
// and animator files and physics.json of the assets folder; when one changed, it checks them
// all with the game's loaders and, if they are clean, rebuilds the current scene from them
// with the run's seed. A file with a mistake leaves the running level as it is and puts the
// problems (file, where, what) on screen until a later change fixes them.
class LiveReload : public engine::Component {
 public:
  static constexpr float POLL_SECONDS = 0.25f;
  static constexpr int MAX_LINES = 10;

  static void Describe(engine::TypeBuilder<LiveReload>&) {}

  // Adds the watcher, with its error panel on a canvas above every other, kept across scene
  // loads.
  static LiveReload& AddTo(engine::World& world, const std::filesystem::path& assetsDir, std::uint64_t seed);

  // The problems of the last change, one a line; empty while the files are clean.
  const std::string& error() const { return error_; }
  // Scenes rebuilt from changed files so far.
  int rebuilds() const { return rebuilds_; }
  // What the panel says, a label a line.
  std::vector<std::string> shownLines() const;

  // Looks at the files now, whatever the time (tests, and the first frame after a save).
  void PollNow();

 protected:
  void OnFrame() override;

 private:
  void TakeChanges(const std::vector<std::filesystem::path>& changed);
  void Show(const std::vector<std::string>& problems);

  std::filesystem::path assetsDir_;
  std::uint64_t seed_ = 0;
  std::unique_ptr<engine::FileWatcher> watcher_;
  float nextPoll_ = 0;
  std::string error_;
  int rebuilds_ = 0;
  engine::Ref<engine::Object> panel_;
  std::vector<engine::Ref<engine::Object>> lines_;
};

}  // namespace emberchef
