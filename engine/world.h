#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/component_blocks.h"
#include "engine/hook_lists.h"
#include "engine/input.h"
#include "engine/math.h"
#include "engine/object.h"
#include "engine/render/step_interpolation.h"
#include "engine/result.h"
#include "engine/routine.h"
#include "engine/time.h"

namespace engine {

class Preferences;
class PhysicsWorld;
class AnimationSystem;
class TweenSystem;
class AudioSystem;
class UiSystem;
class Template;
class Camera;
class AssetCache;

struct WorldSettings {
  // The game's assets (build.json, scenes/, ...); the game passes the folder it found beside
  // its binary (engine/install_layout.h) or was given.
  std::filesystem::path assetsDir;
  // Where the preferences store and saved files live; empty: the user's data folder.
  std::filesystem::path dataDir;
  // The screen when no window reports one: portrait 1080 x 1920.
  Vec2 screenSize{1080, 1920};
};

enum class LoadSceneMode { Single, Additive };

struct SceneInfo {
  std::string name;
  int buildIndex = -1;
  LoadSceneMode mode = LoadSceneMode::Single;
};

// Draws a frame; the window backend provides one, headless runs have none.
class FrameRenderer {
 public:
  virtual ~FrameRenderer() = default;
  virtual void Render(World& world) = 0;
  // Readies what drawing the meshes and textures in `assets` needs (their GPU copies, the
  // driver's work on its first draw of each kind of surface), a little in each of the next
  // frames, so that the first frame showing them costs what any other does. By default there
  // is nothing to ready.
  virtual void Prepare(const AssetCache& /*assets*/) {}
  // Whether readying asked for is still under way.
  virtual bool preparing() const { return false; }
};

// One running game: objects, the frame loop, scenes, time, input and the systems.
class World {
 public:
  explicit World(WorldSettings settings = {});
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  // One frame in the fixed order every component relies on (see world.cpp).
  void Frame(float realDeltaSeconds);
  // Runs the start-up hooks and loads build index 0, once.
  void Start();
  // Commits the preferences; the destructor also does.
  void Shutdown();

  const WorldSettings& settings() const { return settings_; }
  Time& time() { return time_; }
  const Time& time() const { return time_; }
  // Follows what the physics steps move, so the draw can show it between steps.
  StepInterpolation& stepInterpolation() { return stepInterpolation_; }
  Input& input() { return input_; }
  Preferences& preferences() { return *preferences_; }
  PhysicsWorld& physics() { return *physics_; }
  AnimationSystem& animation() { return *animation_; }
  TweenSystem& tweens() { return *tweens_; }
  AudioSystem& audio() { return *audio_; }
  UiSystem& ui() { return *ui_; }
  AssetCache& assets() { return *assets_; }
  const std::filesystem::path& dataFolder() const { return dataFolder_; }

  Vec2 screenSize() const { return screenSize_; }
  void SetScreenSize(Vec2 size) { screenSize_ = size; }
  void SetRenderer(FrameRenderer* renderer) { renderer_ = renderer; }
  // Whether frames are drawn now (a renderer is set).
  bool drawing() const { return renderer_ != nullptr; }

  // Objects. A created object enters the world at once (its components are created as they
  // are added).
  Object& CreateObject(std::string name, Node* parent = nullptr);
  Object* FindObject(std::string_view name) const;
  Object* FindWithTag(std::string_view tag) const;
  template <class T>
  T* FindComponent(bool includeInactive = false) const {
    for (const auto& o : objects_) {
      if (o->destroying_ || (!includeInactive && !o->activeInHierarchy_)) continue;
      if (T* t = o->GetComponent<T>()) return t;
    }
    return nullptr;
  }
  template <class T>
  std::vector<T*> FindComponents(bool includeInactive = false) const {
    std::vector<T*> out;
    for (const auto& o : objects_) {
      if (o->destroying_ || (!includeInactive && !o->activeInHierarchy_)) continue;
      for (T* t : o->GetComponents<T>()) out.push_back(t);
    }
    return out;
  }
  const std::vector<std::unique_ptr<Object>>& objects() const { return objects_; }

  // Templates: stored object trees under assets/templates/NAME.json, loaded once by name.
  std::shared_ptr<const Template> LoadTemplate(std::string_view name);
  // Copies a template or a live object (with or without a parent); references inside the
  // copied tree point to the copies. The copy's components are created during this call.
  Object* Instantiate(const Template& source, Node* parent = nullptr);
  Object* Instantiate(const Object& original, Node* parent = nullptr);

  // Scenes of the build list (assets/build.json).
  const std::vector<std::string>& buildScenes() const { return buildScenes_; }
  // Reads a build list ({"scenes": ["Name", ...]}); errors name the file, line, column and path.
  static Result<std::vector<std::string>> ReadBuildList(const std::filesystem::path& file);
  int sceneCount() const { return static_cast<int>(buildScenes_.size()); }
  const SceneInfo& activeScene() const { return activeScene_; }
  // Loads at the end of this frame. A name or index not in the build logs an error, and the
  // current scene stays. Returns whether the load was accepted.
  bool LoadScene(std::string_view name, LoadSceneMode mode = LoadSceneMode::Single);
  bool LoadScene(int buildIndex, LoadSceneMode mode = LoadSceneMode::Single);
  // With a renderer: reads the meshes and textures the scene at `buildIndex` draws, its own
  // and its templates', into the asset cache (loading nothing else it names) and has the
  // renderer ready them over the next frames (FrameRenderer::Prepare). Without one (headless,
  // or drawing off) it does nothing. False, with the reason in the log, when the index is not
  // in the build or the file cannot be read; false too without a renderer (see drawing()).
  bool PrepareSceneDrawing(int buildIndex);
  // Raised after a loaded scene's objects were created and enabled.
  int AddSceneLoadedListener(std::function<void(const SceneInfo&)> listener);
  void RemoveSceneLoadedListener(int id);
  // Whether the last scene load failed (the file was bad); the message is in the log.
  const std::string& lastSceneError() const { return lastSceneError_; }

  // Start-up hooks run once per world, before its first scene.
  using StartupHook = void (*)(World&);
  static void RegisterStartupHook(StartupHook hook);

  // Application pause and resume (focus loss, minimise); delivered at the next frame start.
  void ReportApplicationPause(bool paused);
  bool applicationPaused() const { return applicationPaused_; }
  void Quit() { quitRequested_ = true; }
  bool quitRequested() const { return quitRequested_; }
  // Called each frame in the platform-events phase, after pause and input: where work other
  // threads finished (client results) reaches the game, on the main thread. Lives as long as
  // the world; a pump whose target is gone should do nothing.
  void AddPlatformEventPump(std::function<void(World&)> pump) { platformEventPumps_.push_back(std::move(pump)); }

  // The enabled cameras of this world; cameras add and remove themselves.
  std::vector<Camera*>& enabledCameras() { return cameras_; }

  // For physics: calls OnTriggerBegin (or OnTriggerStay) with `other` on the live components of
  // `target` whose class overrides it, in callback order. `overlapGoesOn()` is asked before
  // each call: a hook may end the overlap (switch a collider off, destroy an object).
  template <class OverlapGoesOn>
  void CallTriggerHooks(Object& target, Component& other, bool begin, OverlapGoesOn overlapGoesOn) {
    const HookId hook = begin ? engine::TRIGGER_BEGIN_HOOK : engine::TRIGGER_STAY_HOOK;
    std::vector<Component*>& targets = triggerTargets_;
    targets.clear();
    for (const auto& c : target.components()) {
      if (c->live_ && !c->destroying_ && HookLists::Overrides(*c, hook)) targets.push_back(c.get());
    }
    std::sort(targets.begin(), targets.end(), HookLists::Before);
    for (Component* c : targets) {
      if (!overlapGoesOn()) return;
      if (!c->live_ || c->destroying_) continue;
      if (begin) {
        c->OnTriggerBegin(other);
      } else {
        c->OnTriggerStay(other);
      }
    }
  }

  // For loaders: a batch of built objects enters the world together; their components are
  // created and enabled in execution order, then scene order.
  Object* Enter(std::vector<std::unique_ptr<Object>> batch, Node* parent);

 private:
  friend class Object;
  friend class Component;
  friend struct ComponentDeleter;
  friend class TypeInfo;

  struct RoutineEntry {
    Routine::Handle handle;
    Component* host;
    Ref<Component> hostRef;
    Routine::WaitKind waitKind;
    double resumeAt;  // on the clock's double count, so long sessions wait as exactly as short ones
    std::int64_t frameOfWait;
  };

 public:
  using enum HookId;
  // Whether the component's class overrides the hook.
  static bool MayOverride(const Component& component, HookId hook) { return HookLists::Overrides(component, hook); }
  // The components the next pass of a listed hook calls (those on its list that still belong).
  std::size_t hookListSize(HookId hook) const { return hookLists_.Size(hook); }

 private:
  // Component lifecycle.
  void Register(Component& component);
  void CreateAndEnable(std::vector<Component*>& components);
  void Refresh(Component& component);
  void SortForCallbacks(std::vector<Component*>& components) const;

  // Routines.
  void Schedule(Routine::Handle handle, Component& host);
  bool Park(RoutineEntry& entry);
  void ResumeRoutines();
  void DropRoutinesOf(Component& host);

  // End of frame.
  void DestroyMarked();
  void MarkDescendantsOfMarked();
  void CarryOutSceneLoad();
  void LoadSceneNow(const SceneInfo& scene);
  void LoadBuildList();

  // First, so that it goes last: every component made in it is gone by then.
  ComponentBlocks componentBlocks_;
  WorldSettings settings_;
  std::filesystem::path dataFolder_;
  Vec2 screenSize_;
  Time time_;
  StepInterpolation stepInterpolation_;
  Input input_;
  std::unique_ptr<AssetCache> assets_;
  std::unique_ptr<Preferences> preferences_;
  std::unique_ptr<PhysicsWorld> physics_;
  std::unique_ptr<AnimationSystem> animation_;
  std::unique_ptr<TweenSystem> tweens_;
  std::unique_ptr<AudioSystem> audio_;
  std::unique_ptr<UiSystem> ui_;
  FrameRenderer* renderer_ = nullptr;

  std::vector<std::unique_ptr<Object>> objects_;
  HookLists hookLists_;
  std::vector<Component*> triggerTargets_;  // scratch for CallTriggerHooks
  std::vector<Camera*> cameras_;
  std::uint64_t nextSequence_ = 1;
  std::vector<RoutineEntry> routines_;
  std::vector<RoutineEntry> newRoutines_;
  std::vector<Routine::Handle> droppedRoutines_;
  bool resumingRoutines_ = false;
  bool anyMarkedForDestroy_ = false;

  std::vector<std::string> buildScenes_;
  SceneInfo activeScene_;
  std::vector<SceneInfo> pendingLoads_;
  std::vector<std::pair<int, std::function<void(const SceneInfo&)>>> sceneLoadedListeners_;
  int nextListenerId_ = 1;
  std::string lastSceneError_;
  bool started_ = false;

  std::vector<bool> pauseReports_;
  std::deque<std::function<void(World&)>> platformEventPumps_;  // a pump may add one: no moves
  bool applicationPaused_ = false;
  bool quitRequested_ = false;
};

}  // namespace engine
