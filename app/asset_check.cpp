#include "app/asset_check.h"

#include <stdlib.h>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <system_error>

#include "engine/animation/animator_controller.h"
#include "engine/asset_cache.h"
#include "engine/log.h"
#include "engine/physics/collision_matrix.h"
#include "engine/scene_file.h"
#include "engine/world.h"

namespace emberchef {

namespace {

namespace fs = std::filesystem;

// Asset names under a folder: "ui/Fade" for <folder>/ui/Fade.json, sorted so that the report
// reads the same on every run.
std::vector<std::string> AssetNames(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  if (!fs::is_directory(folder, error)) return names;
  for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (!it->is_regular_file(error) || it->path().extension() != ".json") continue;
    fs::path relative = fs::relative(it->path(), folder, error);
    relative.replace_extension();
    names.push_back(relative.generic_string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A scratch data folder: the check's world opens a preferences store it never keeps.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = (fs::temp_directory_path() / "emberchef-check-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

}  // namespace

std::vector<std::string> CheckAssets(const fs::path& assetsDir, int* filesChecked) {
  std::vector<std::string> problems;
  const ScratchFolder scratch;
  engine::WorldSettings settings;
  settings.assetsDir = assetsDir;
  settings.dataDir = scratch.path();

  // The world reads the build list as it opens and says what is wrong with it in the log.
  engine::Log::SetStderrLevel(engine::LogLevel::Error);
  std::optional<engine::World> world;
  {
    engine::LogCapture capture;
    world.emplace(settings);
    for (const engine::LogLine& line : capture.lines()) {
      if (line.level == engine::LogLevel::Error && line.text.find("build.json") != std::string::npos) {
        problems.push_back(line.text);
      }
    }
  }
  std::vector<std::string> files = CheckAssetFiles(*world, assetsDir, filesChecked);
  if (filesChecked != nullptr) ++*filesChecked;  // build.json
  problems.insert(problems.end(), files.begin(), files.end());
  return problems;
}

std::vector<std::string> CheckAssetFiles(engine::World& world, const fs::path& assetsDir, int* filesChecked) {
  std::vector<std::string> problems;
  int files = 0;
  // Loaded afresh, not from the world's cache: a file may have changed since it was cached.
  engine::AssetCache fresh(assetsDir);
  for (const std::string& name : AssetNames(assetsDir / "templates")) {
    ++files;
    if (auto loaded = fresh.Load<engine::Template>(name); !loaded) problems.push_back(loaded.error());
  }
  for (const std::string& name : AssetNames(assetsDir / "animators")) {
    ++files;
    if (auto loaded = fresh.Load<engine::AnimatorController>(name); !loaded) problems.push_back(loaded.error());
  }
  const fs::path physics = assetsDir / "physics.json";
  std::error_code missing;
  if (fs::exists(physics, missing)) {
    ++files;
    engine::CollisionMatrix matrix;
    if (engine::Result<void> loaded = matrix.LoadFile(physics); !loaded) {
      std::string error = loaded.error();
      // Named like the other files, from the assets folder.
      const std::string absolute = physics.string();
      if (error.starts_with(absolute)) error = "physics.json" + error.substr(absolute.size());
      problems.push_back(error);
    }
  }
  // Scenes last: one that fails only because a template or animator it uses does says nothing
  // new, so it is left out.
  const std::size_t ownProblems = problems.size();
  for (const std::string& scene : world.buildScenes()) {
    ++files;
    const auto built = engine::BuildObjectsFromFile(world, assetsDir / "scenes" / (scene + ".json"));
    if (built) continue;
    const bool known = std::any_of(problems.begin(), problems.begin() + static_cast<std::ptrdiff_t>(ownProblems),
                                   [&built](const std::string& p) { return built.error().ends_with(p); });
    if (!known) problems.push_back(built.error());
  }
  if (filesChecked != nullptr) *filesChecked = files;
  return problems;
}

int RunAssetCheck(const fs::path& assetsDir, std::FILE* out) {
  int files = 0;
  const std::vector<std::string> problems = CheckAssets(assetsDir, &files);
  for (const std::string& problem : problems) std::fprintf(out, "%s\n", problem.c_str());
  if (problems.empty()) {
    std::fprintf(out, "emberchef --check: %d files in %s, all clean\n", files, assetsDir.string().c_str());
  } else {
    std::fprintf(out, "emberchef --check: %zu problem(s) in %d files checked in %s\n", problems.size(), files,
                 assetsDir.string().c_str());
  }
  std::fflush(out);
  return problems.empty() ? 0 : 1;
}

}  // namespace emberchef
