/*
 * Polls an asset folder for changed files and rebuilds the running scene when they all pass the
 * checks, or shows the problems in a panel. AddTo builds the panel and its labels once, then
 * OnFrame drives PollNow, and a non-empty poll goes on to TakeChanges. That either stops at the
 * check and leaves the scene alone, or drops cached assets, reseeds and loads the scene again, in
 * that order. Show and shownLines share the label list, whose order is the order of the text on
 * screen.
 */
#include "app/live_reload.h"

#include <algorithm>
#include <limits>
#include <system_error>

#include "app/asset_check.h"
#include "engine/animation/animator_controller.h"
#include "engine/asset_cache.h"
#include "engine/log.h"
#include "engine/physics/physics_world.h"
#include "engine/random.h"
#include "engine/scene_file.h"
#include "engine/ui/ui_canvas.h"
#include "engine/ui/ui_image.h"
#include "engine/ui/ui_label.h"
#include "engine/ui/ui_rect.h"
#include "engine/world.h"

namespace emberchef {

namespace {

constexpr float LINE_HEIGHT = 38;
constexpr std::size_t LINE_CHARACTERS = 72;

// The physics file counts only at the top of the folder, while a .json file counts at any depth
// below the three named folders, so scenes/a/b.json is watched and notes/b.json is not.
bool Watched(const std::filesystem::path& relative) {
  if (relative == "physics.json") return true;
  // An empty path has no first element, so begin() must not be dereferenced there.
  const std::string first = relative.begin() == relative.end() ? std::string() : relative.begin()->string();
  return relative.extension() == ".json" && (first == "scenes" || first == "templates" || first == "animators");
}

// Breaks text into lines of at most LINE_CHARACTERS, at spaces where it can.
void Wrap(const std::string& text, std::vector<std::string>& lines) {
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = std::min(text.size(), at + LINE_CHARACTERS);
    if (end < text.size()) {
      const std::size_t space = text.rfind(' ', end);
      // The space must lie after the start of the line, or the line would be empty and the loop
      // would not advance. A word of 100 characters with no space is cut into 72 and 28.
      if (space != std::string::npos && space > at) end = space;
    }
    lines.push_back(text.substr(at, end - at));
    at = end;
    while (at < text.size() && text[at] == ' ') ++at;
  }
}

}  // namespace

LiveReload& LiveReload::AddTo(engine::World& world, const std::filesystem::path& assetsDir, std::uint64_t seed) {
  engine::Object& root = world.CreateObject("LiveReload");
  root.KeepAlive();
  // One step below the largest int still leaves a single higher sort order free.
  root.AddComponent<engine::UiCanvas>().SetSortOrder(std::numeric_limits<int>::max() - 1);

  engine::Object& panel = world.CreateObject("Problems", &root.node());
  auto& rect = panel.AddComponent<engine::UiRect>();
  rect.SetAnchor(engine::UiAnchor{{0, 0}, {1, 0}});
  rect.SetPivot({0.5f, 0});
  rect.SetPosition({0, 16});
  // Only a starting height: Show sets it again to fit the text each time it runs.
  rect.SetSize({-32, LINE_HEIGHT * (MAX_LINES + 1)});
  panel.AddComponent<engine::UiImage>().SetColor({0.05f, 0.05f, 0.08f, 0.97f});

  auto& reload = root.AddComponent<LiveReload>();
  for (int i = 0; i < MAX_LINES; ++i) {
    engine::Object& line = world.CreateObject("Line" + std::to_string(i), &panel.node());
    auto& lineRect = line.AddComponent<engine::UiRect>();
    lineRect.SetAnchor(engine::UiAnchor{{0, 1}, {1, 1}});
    lineRect.SetPivot({0.5f, 1});
    // Rows start half a line in: -19 for the first, -57 for the second.
    lineRect.SetPosition({0, -LINE_HEIGHT * (i + 0.5f)});
    lineRect.SetSize({-32, LINE_HEIGHT});
    auto& label = line.AddComponent<engine::UiLabel>();
    label.SetColor(i == 0 ? engine::Color{1, 0.55f, 0.45f, 1} : engine::Color{1, 1, 1, 1});
    label.SetFontSize(28);
    label.SetAlignment(engine::TextAlignment::Left);
    reload.lines_.push_back(line.ref());
  }
  panel.SetActive(false);
  reload.panel_ = panel.ref();
  reload.assetsDir_ = assetsDir;
  reload.seed_ = seed;
  // PollNow does nothing until this is set.
  reload.watcher_ = std::make_unique<engine::FileWatcher>(assetsDir, Watched);
  return reload;
}

void LiveReload::OnFrame() {
  // The real clock: a paused game still takes changes in.
  const float now = world().time().realtimeSinceStartup();
  if (now < nextPoll_) return;
  // Counted from this poll and not from the planned time, so one long frame does not cause a burst
  // of polls.
  nextPoll_ = now + POLL_SECONDS;
  PollNow();
}

void LiveReload::PollNow() {
  if (!watcher_) return;
  const std::vector<std::filesystem::path> changed = watcher_->Poll();
  if (!changed.empty()) TakeChanges(changed);
}

void LiveReload::TakeChanges(const std::vector<std::filesystem::path>& changed) {
  engine::World& game = world();
  // Checks the whole folder and not just the changed files, so a mistake left in another file
  // still blocks the rebuild.
  const std::vector<std::string> problems = CheckAssetFiles(game, assetsDir_);
  if (!problems.empty()) {
    std::string joined;
    for (const std::string& problem : problems) joined += problem + "\n";
    // Saving again with the same mistakes refreshes the panel but does not repeat them in the log.
    if (joined != error_) {
      for (const std::string& problem : problems) engine::Log::Error("live reload: " + problem);
    }
    error_ = joined;
    Show(problems);
    return;
  }
  error_.clear();
  Show({});
  // What the loaders cached came from the old files.
  game.assets().Forget<engine::Template>();
  game.assets().Forget<engine::AnimatorController>();
  const std::filesystem::path physics = assetsDir_ / "physics.json";
  std::error_code ignored;
  if (std::filesystem::exists(physics, ignored)) {
    // Checked above; only a file changed again since then can fail here.
    if (engine::Result<void> reloaded = game.physics().ReloadCollisionMatrix(physics); !reloaded) {
      engine::Log::Error("live reload: " + reloaded.error() + "; the collision matrix in use stays");
    }
  }
  // Copied by value, because the name is still needed for the log after the load has replaced the
  // active scene.
  const std::string scene = game.activeScene().name;
  // Must come before the load, so that random draws made while loading repeat too.
  engine::Random::Seed(seed_);
  game.LoadScene(scene);
  ++rebuilds_;
  // PollNow passes on only non-empty lists, so front() is valid. Three changed files read as the
  // first one "and 2 more".
  engine::Log::Info("live reload: " + changed.front().generic_string() +
                    (changed.size() > 1 ? " and " + std::to_string(changed.size() - 1) + " more" : std::string()) +
                    " changed; scene \"" + scene + "\" rebuilt with seed " + std::to_string(seed_));
}

void LiveReload::Show(const std::vector<std::string>& problems) {
  std::vector<std::string> text;
  if (!problems.empty()) {
    text.push_back("Not reloaded: the level stays as it was until this is fixed");
    for (const std::string& problem : problems) Wrap(problem, text);
  }
  if (engine::Object* panel = panel_.get()) {
    panel->SetActive(!text.empty());
    // As tall as what it says.
    const std::size_t shown = std::min(text.size(), lines_.size());
    if (auto* rect = panel->GetComponent<engine::UiRect>()) rect->SetSize({-32, LINE_HEIGHT * (shown + 0.5f)});
  }
  // Goes over every label, so rows left from a longer message are emptied.
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    engine::Object* line = lines_[i].get();
    if (line == nullptr) continue;
    auto* label = line->GetComponent<engine::UiLabel>();
    if (label != nullptr) label->SetText(i < text.size() ? text[i] : std::string());
  }
}

// Reads the labels themselves and not error_, so it gives the wrapped and cut text, and nothing
// while the panel is hidden.
std::vector<std::string> LiveReload::shownLines() const {
  std::vector<std::string> shown;
  const engine::Object* panel = panel_.get();
  if (panel == nullptr || !panel->activeInHierarchy()) return shown;
  for (const auto& ref : lines_) {
    const engine::Object* line = ref.get();
    const auto* label = line ? line->GetComponent<engine::UiLabel>() : nullptr;
    if (label != nullptr && !label->text().empty()) shown.push_back(label->text());
  }
  return shown;
}

}  // namespace emberchef
