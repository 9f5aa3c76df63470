#include "engine/world.h"

#include <algorithm>

#include "engine/animation/animation_system.h"
#include "engine/asset_cache.h"
#include "engine/audio/audio_system.h"
#include "engine/data_folder.h"
#include "engine/engine_types.h"
#include "engine/json_document.h"
#include "engine/log.h"
#include "engine/physics/physics_world.h"
#include "engine/preferences.h"
#include "engine/private_files.h"
#include "engine/render/mesh.h"
#include "engine/render/texture.h"
#include "engine/scene_file.h"
#include "engine/tween/tween_system.h"
#include "engine/ui/ui_system.h"

namespace engine {
namespace {
// Process-wide: a layer registers its start-up hook once, at load, for every world it runs in.
std::vector<World::StartupHook>& StartupHooks() {
  static std::vector<World::StartupHook> hooks;
  return hooks;
}

// The data folder is made private before the store (or anything else) writes in it.
std::unique_ptr<Preferences> OpenPrivateStore(const std::filesystem::path& dataFolder) {
  MakePrivateFolder(dataFolder);
  return std::make_unique<Preferences>(dataFolder / "preferences.db");
}

}  // namespace

World::World(WorldSettings settings)
    : settings_(std::move(settings)),
      dataFolder_(settings_.dataDir.empty() ? DefaultDataFolder() : settings_.dataDir),
      screenSize_(settings_.screenSize),
      assets_(std::make_unique<AssetCache>(settings_.assetsDir)),
      preferences_(OpenPrivateStore(dataFolder_)),
      physics_(std::make_unique<PhysicsWorld>(*this)),
      animation_(std::make_unique<AnimationSystem>(*this)),
      tweens_(std::make_unique<TweenSystem>(*this)),
      audio_(std::make_unique<AudioSystem>()),
      ui_(std::make_unique<UiSystem>(*this)) {
  RegisterEngineTypes();  // any world can make the engine's own components
  LoadBuildList();
}

World::~World() {
  // Every object goes, with its disable and destroy hooks, before the systems it uses; so do
  // objects those hooks make, for a few rounds.
  constexpr int MAX_TEARDOWN_ROUNDS = 8;
  for (int round = 0; !objects_.empty(); ++round) {
    if (round == MAX_TEARDOWN_ROUNDS) {
      Log::Error("World: destroy hooks still make objects after " + std::to_string(round) +
                 " rounds of teardown; the last " + std::to_string(objects_.size()) +
                 " objects go without their hooks");
      break;
    }
    for (auto& object : objects_) object->destroying_ = true;
    anyMarkedForDestroy_ = true;
    DestroyMarked();
  }
  for (RoutineEntry& entry : routines_) {
    if (entry.handle) entry.handle.destroy();
  }
  for (RoutineEntry& entry : newRoutines_) {
    if (entry.handle) entry.handle.destroy();
  }
  Shutdown();
}

void World::Shutdown() { preferences_->CommitPending(); }

void World::RegisterStartupHook(StartupHook hook) { StartupHooks().push_back(hook); }

void World::Start() {
  if (started_) return;
  started_ = true;
  for (StartupHook hook : StartupHooks()) hook(*this);
  if (buildScenes_.empty()) {
    Log::Error("World::Start: the build list " + (settings_.assetsDir / "build.json").string() +
               " names no scene; nothing to load");
    return;
  }
  LoadSceneNow({buildScenes_[0], 0, LoadSceneMode::Single});
}

// ---------------------------------------------------------------------------------------
// The frame. Each phase is one block; components rely on this order.
void World::Frame(float realDeltaSeconds) {
  // 1. Platform events: this frame's pointer state, pause and resume, UI clicks.
  int physicsSteps = time_.BeginFrame(realDeltaSeconds);
  input_.BeginFrame();
  for (bool paused : pauseReports_) {
    applicationPaused_ = paused;
    audio_->SetPaused(paused);
    hookLists_.CallEach(APPLICATION_PAUSE_HOOK, [paused](Component& c) { c.OnApplicationPause(paused); });
  }
  pauseReports_.clear();
  ui_->ProcessInput(input_);
  for (std::size_t i = 0; i < platformEventPumps_.size(); ++i) platformEventPumps_[i](*this);

  // 2. Start: components that have not had their first frame yet.
  hookLists_.StartNew();

  // 3. Physics steps: component steps, the simulation, then trigger callbacks.
  for (int step = 0; step < physicsSteps; ++step) {
    stepInterpolation_.BeginStep();
    hookLists_.CallEach(PHYSICS_STEP_HOOK, [](Component& c) { c.OnPhysicsStep(); });
    physics_->Step(time_.fixedDeltaTime());
    stepInterpolation_.EndStep();
  }

  // 4. Per-frame updates.
  hookLists_.CallEach(FRAME_HOOK, [](Component& c) { c.OnFrame(); });

  // 5. Routines whose wait is over.
  ResumeRoutines();

  // 6. Tweens (their completions are called here).
  tweens_->Advance(time_.deltaTime());

  // 7. Animators (their events are called here) and sound.
  animation_->Advance(time_.deltaTime());
  audio_->Advance(time_.unscaledDeltaTime());

  // 8. After-update pass.
  hookLists_.CallEach(AFTER_FRAME_HOOK, [](Component& c) { c.OnAfterFrame(); });

  // 9. Render, with what the steps moved drawn between its last two step poses.
  if (renderer_ != nullptr) {
    stepInterpolation_.ApplyDrawnPoses(time_.stepFraction());
    renderer_->Render(*this);
    stepInterpolation_.RestoreStepPoses();
  }

  // 10. End of frame: destroy what was marked, carry out a pending scene load, commit the
  // frame's preference writes together.
  DestroyMarked();
  CarryOutSceneLoad();
  preferences_->CommitPending();
}

// ---------------------------------------------------------------------------------------
// Objects and component lifecycle.

Object& World::CreateObject(std::string name, Node* parent) {
  std::vector<std::unique_ptr<Object>> batch;
  batch.push_back(std::make_unique<Object>(*this, std::move(name)));
  return *Enter(std::move(batch), parent);
}

Object* World::Enter(std::vector<std::unique_ptr<Object>> batch, Node* parent) {
  if (batch.empty()) return nullptr;
  Object* first = batch.front().get();
  std::vector<Component*> toCreate;
  for (auto& object : batch) {
    if (object->node_.parent() == nullptr && parent != nullptr) {
      object->node_.parent_ = parent;
      parent->children_.push_back(&object->node_);
      object->node_.MarkWorldDirty();
    }
    object->inWorld_ = true;
    for (auto& c : object->components_) {
      Register(*c);
      toCreate.push_back(c.get());
    }
  }
  // Active flags top-down: parents come before children in the batch or are outside it.
  for (auto& object : batch) {
    Node* p = object->node_.parent();
    object->activeInHierarchy_ = object->activeSelf_ && (p == nullptr || p->object().activeInHierarchy_);
  }
  for (auto& object : batch) objects_.push_back(std::move(object));
  SortForCallbacks(toCreate);
  CreateAndEnable(toCreate);
  return first;
}

void World::Register(Component& c) {
  c.sequence_ = nextSequence_++;
  c.order_ = c.ExecutionOrder();
}

void World::SortForCallbacks(std::vector<Component*>& components) const {
  std::stable_sort(components.begin(), components.end(), [](const Component* a, const Component* b) {
    return HookLists::Before(a, b);
  });
}

void World::CreateAndEnable(std::vector<Component*>& components) {
  for (Component* c : components) Refresh(*c);
}

void World::Refresh(Component& c) {
  Object& object = *c.object_;
  if (!object.inWorld_) return;
  bool active = object.activeInHierarchy_ && !c.destroying_;
  if (active && !c.created_) {
    c.created_ = true;
    c.OnCreate();
    active = object.activeInHierarchy_ && !c.destroying_;
  }
  bool live = active && c.enabled_ && c.created_;
  if (live == c.live_) return;
  c.live_ = live;
  hookLists_.Changed(c);
  if (live) {
    c.OnEnable();
  } else {
    c.OnDisable();
    if (!object.activeInHierarchy_) DropRoutinesOf(c);
  }
}

Object* World::FindObject(std::string_view name) const {
  for (const auto& o : objects_) {
    if (!o->destroying_ && o->activeInHierarchy_ && o->name_ == name) return o.get();
  }
  return nullptr;
}

Object* World::FindWithTag(std::string_view tag) const {
  for (const auto& o : objects_) {
    if (!o->destroying_ && o->activeInHierarchy_ && o->tag_ == tag) return o.get();
  }
  return nullptr;
}

// ---------------------------------------------------------------------------------------
// Routines.

void World::Schedule(Routine::Handle handle, Component& host) {
  if (!host.object_->activeInHierarchy_ || host.destroying_ || host.object_->destroying_) {
    Log::Warning("a routine of \"" + host.name() +
                 "\" was started while its object is inactive or being destroyed; it does not run");
    handle.destroy();
    return;
  }
  RoutineEntry entry{handle, &host, Ref<Component>(&host), Routine::WaitKind::None, 0, 0};
  handle.resume();  // up to its first wait, inside StartRoutine
  if (!Park(entry)) return;
  // Its first run may have switched its own host off or destroyed it.
  if (!host.object_->activeInHierarchy_ || host.destroying_ || host.object_->destroying_) {
    handle.destroy();
    return;
  }
  ++host.routineCount_;
  (resumingRoutines_ ? newRoutines_ : routines_).push_back(entry);
}

// Records what the routine waits for now; returns false (and frees it) when it has finished.
bool World::Park(RoutineEntry& entry) {
  Routine::promise_type& promise = entry.handle.promise();
  if (entry.handle.done()) {
    if (promise.failure) {
      try {
        std::rethrow_exception(promise.failure);
      } catch (const std::exception& e) {
        Log::Error("a routine of \"" + (entry.hostRef ? entry.host->name() : std::string("?")) +
                   "\" failed: " + e.what());
      } catch (...) {
        Log::Error("a routine failed with an unknown exception");
      }
    }
    entry.handle.destroy();
    entry.handle = {};
    return false;
  }
  entry.waitKind = promise.waitKind;
  entry.frameOfWait = time_.frameCount();
  switch (promise.waitKind) {
    case Routine::WaitKind::GameSeconds: entry.resumeAt = time_.timeAsDouble() + promise.waitSeconds; break;
    case Routine::WaitKind::RealSeconds:
      entry.resumeAt = time_.realtimeSinceStartupAsDouble() + promise.waitSeconds;
      break;
    default: entry.resumeAt = 0; break;
  }
  return true;
}

void World::ResumeRoutines() {
  resumingRoutines_ = true;
  for (std::size_t i = 0; i < routines_.size(); ++i) {
    RoutineEntry& entry = routines_[i];
    if (!entry.handle) continue;
    if (!entry.hostRef) {  // cannot happen while hosts drop their routines; kept as a guard
      entry.handle.destroy();
      entry.handle = {};
      continue;
    }
    bool due = time_.frameCount() > entry.frameOfWait;
    if (entry.waitKind == Routine::WaitKind::GameSeconds) due = due && time_.timeAsDouble() >= entry.resumeAt - 1e-6;
    if (entry.waitKind == Routine::WaitKind::RealSeconds) {
      due = due && time_.realtimeSinceStartupAsDouble() >= entry.resumeAt - 1e-6;
    }
    if (!due) continue;
    Component* host = entry.host;
    entry.handle.resume();
    // The entry may have been dropped while it ran (its host was switched off).
    RoutineEntry& after = routines_[i];
    if (!after.handle) continue;
    if (!Park(after)) --host->routineCount_;
  }
  resumingRoutines_ = false;
  for (Routine::Handle dropped : droppedRoutines_) dropped.destroy();
  droppedRoutines_.clear();
  std::erase_if(routines_, [](const RoutineEntry& e) { return !e.handle; });
  routines_.insert(routines_.end(), newRoutines_.begin(), newRoutines_.end());
  newRoutines_.clear();
}

void World::DropRoutinesOf(Component& host) {
  if (host.routineCount_ == 0) return;
  auto drop = [&](std::vector<RoutineEntry>& list) {
    for (RoutineEntry& entry : list) {
      if (entry.host != &host || !entry.handle) continue;
      // While routines resume, one of these may be running: free them after the pass.
      if (resumingRoutines_) {
        droppedRoutines_.push_back(entry.handle);
      } else {
        entry.handle.destroy();
      }
      entry.handle = {};
    }
  };
  drop(routines_);
  drop(newRoutines_);
  host.routineCount_ = 0;
  if (!resumingRoutines_) std::erase_if(routines_, [](const RoutineEntry& e) { return !e.handle; });
}

// ---------------------------------------------------------------------------------------
// End of frame.

// Marks reach every descendant of a marked object. Each walk stops at descendants marked
// themselves (their own walk covers what is below), so every object is visited once however
// deep the hierarchy is.
void World::MarkDescendantsOfMarked() {
  std::vector<Node*> stack;
  for (auto& o : objects_) {
    if (!o->destroying_ || o->node_.children().empty()) continue;
    stack.assign(o->node_.children().begin(), o->node_.children().end());
    while (!stack.empty()) {
      Object& below = stack.back()->object();
      stack.pop_back();
      if (below.destroying_) continue;
      below.destroying_ = true;
      stack.insert(stack.end(), below.node_.children().begin(), below.node_.children().end());
    }
  }
}

void World::DestroyMarked() {
  if (!anyMarkedForDestroy_) return;
  // The hooks of what leaves may mark more, add components to a leaving object or make
  // objects below one; those get their hooks as well before anything is freed, so nothing
  // freed is still pointed at.
  std::vector<Component*> leaving;
  for (;;) {
    MarkDescendantsOfMarked();
    leaving.clear();
    for (auto& o : objects_) {
      for (auto& c : o->components_) {
        if (!o->destroying_ && !c->destroying_) continue;
        c->destroying_ = true;
        if (c->live_ || c->created_ || c->routineCount_ > 0) leaving.push_back(c.get());
      }
    }
    if (leaving.empty()) break;
    SortForCallbacks(leaving);
    for (Component* c : leaving) {
      if (c->live_) {
        c->live_ = false;
        hookLists_.Changed(*c);
        c->OnDisable();
      }
      DropRoutinesOf(*c);
    }
    for (Component* c : leaving) {
      if (c->created_) {
        c->created_ = false;
        c->OnDestroy();
      }
    }
  }
  anyMarkedForDestroy_ = false;

  // Nothing freed stays on a list.
  hookLists_.DropDestroying();
  for (auto& o : objects_) {
    if (o->destroying_) {
      Node* parent = o->node_.parent();
      if (parent != nullptr && !parent->object().destroying_) o->node_.DetachFromParent();
      o->inWorld_ = false;
    } else {
      std::erase_if(o->components_, [](const auto& c) { return c->destroying_; });
    }
  }
  std::vector<std::unique_ptr<Object>> doomed;
  for (auto& o : objects_) {
    if (o->destroying_) doomed.push_back(std::move(o));
  }
  std::erase_if(objects_, [](const auto& o) { return o == nullptr; });
  doomed.clear();
}

// ---------------------------------------------------------------------------------------
// Scenes.

void World::LoadBuildList() {
  std::filesystem::path file = settings_.assetsDir / "build.json";
  if (!std::filesystem::is_regular_file(file)) return;
  Result<std::vector<std::string>> scenes = ReadBuildList(file);
  if (!scenes) {
    Log::Error(scenes.error());
    return;
  }
  buildScenes_ = std::move(scenes).value();
}

Result<std::vector<std::string>> World::ReadBuildList(const std::filesystem::path& file) {
  Result<JsonDocument> document = JsonDocument::Load(file, file.string());
  if (!document) return Error{document.error()};
  const nlohmann::json& root = document->root();
  constexpr std::string_view KEYS[] = {"scenes"};
  if (!root.is_object()) {
    return Error{document->ErrorAt("$", "expected {\"scenes\": [\"SceneName\", ...]}, got " + json::KindOf(root))};
  }
  if (Result<void> keys = document->CheckKeys(root, "$", KEYS); !keys) return Error{keys.error()};
  auto list = root.find("scenes");
  if (list == root.end()) return Error{document->ErrorAt("$", "missing \"scenes\" (a list of scene names)")};
  if (!list->is_array()) {
    return Error{document->ErrorAt("$.scenes", "expected a list of scene names, got " + json::KindOf(*list))};
  }
  std::vector<std::string> scenes;
  for (std::size_t i = 0; i < list->size(); ++i) {
    const nlohmann::json& entry = (*list)[i];
    const std::string path = "$.scenes[" + std::to_string(i) + "]";
    if (!entry.is_string()) {
      return Error{document->ErrorAt(path, "expected a scene name (text), got " + json::KindOf(entry))};
    }
    scenes.push_back(entry.get<std::string>());
  }
  return scenes;
}

bool World::LoadScene(std::string_view name, LoadSceneMode mode) {
  auto it = std::find(buildScenes_.begin(), buildScenes_.end(), name);
  if (it == buildScenes_.end()) {
    std::string names;
    for (const std::string& scene : buildScenes_) names += (names.empty() ? "" : ", ") + scene;
    Log::Error("LoadScene: scene \"" + std::string(name) + "\" is not in the build list (" +
               (names.empty() ? std::string("it lists none") : names) + "); the current scene stays");
    return false;
  }
  pendingLoads_.push_back({std::string(name), static_cast<int>(it - buildScenes_.begin()), mode});
  return true;
}

bool World::LoadScene(int buildIndex, LoadSceneMode mode) {
  if (buildIndex < 0 || buildIndex >= sceneCount()) {
    Log::Error("LoadScene: build index " + std::to_string(buildIndex) + " is not in the build (" +
               (sceneCount() == 0 ? std::string("it lists no scene") : "0 to " + std::to_string(sceneCount() - 1)) +
               "); the current scene stays");
    return false;
  }
  pendingLoads_.push_back({buildScenes_[static_cast<std::size_t>(buildIndex)], buildIndex, mode});
  return true;
}

bool World::PrepareSceneDrawing(int buildIndex) {
  if (renderer_ == nullptr) return false;
  if (buildIndex < 0 || buildIndex >= sceneCount()) {
    Log::Error("PrepareSceneDrawing: build index " + std::to_string(buildIndex) + " is not in the build (0 to " +
               std::to_string(sceneCount() - 1) + ")");
    return false;
  }
  const std::filesystem::path file =
      settings_.assetsDir / "scenes" / (buildScenes_[static_cast<std::size_t>(buildIndex)] + ".json");
  // Sounds and the rest wait for the scene's own load: only what is drawn is read ahead.
  const Result<void> read = LoadSceneAssets(*assets_, file, [](const std::type_info& kind) {
    return kind == typeid(Mesh) || kind == typeid(Texture) || kind == typeid(Template);
  });
  if (!read) {
    Log::Error("PrepareSceneDrawing: " + read.error());
    return false;
  }
  renderer_->Prepare(*assets_);
  return true;
}

void World::CarryOutSceneLoad() {
  if (pendingLoads_.empty()) return;
  std::vector<SceneInfo> loads = std::move(pendingLoads_);
  pendingLoads_.clear();
  for (const SceneInfo& scene : loads) LoadSceneNow(scene);
}

void World::LoadSceneNow(const SceneInfo& scene) {
  std::filesystem::path file = settings_.assetsDir / "scenes" / (scene.name + ".json");
  Result<std::vector<std::unique_ptr<Object>>> built = BuildObjectsFromFile(*this, file);
  if (!built) {
    lastSceneError_ = built.error();
    Log::Error("LoadScene: " + built.error() + "; the current scene stays");
    return;
  }
  lastSceneError_.clear();
  if (scene.mode == LoadSceneMode::Single) {
    // Whether a tree stays is its root's flag; the marks reach the rest of it.
    for (auto& o : objects_) {
      if (o->node_.parent() == nullptr && !o->keptAlive_) o->destroying_ = true;
    }
    anyMarkedForDestroy_ = true;
    DestroyMarked();
    activeScene_ = scene;
  }
  Enter(std::move(built).value(), nullptr);
  // Listeners may add or remove listeners; a copy keeps this loop safe.
  auto listeners = sceneLoadedListeners_;
  for (auto& [id, listener] : listeners) listener(scene);
}

int World::AddSceneLoadedListener(std::function<void(const SceneInfo&)> listener) {
  int id = nextListenerId_++;
  sceneLoadedListeners_.emplace_back(id, std::move(listener));
  return id;
}

void World::RemoveSceneLoadedListener(int id) {
  std::erase_if(sceneLoadedListeners_, [id](const auto& entry) { return entry.first == id; });
}

// ---------------------------------------------------------------------------------------
// Templates and copies.

std::shared_ptr<const Template> World::LoadTemplate(std::string_view name) {
  Result<std::shared_ptr<const Template>> loaded = assets_->Load<Template>(name);
  if (!loaded) {
    Log::Error("LoadTemplate: " + loaded.error());
    return nullptr;
  }
  return std::move(loaded).value();
}

Object* World::Instantiate(const Template& source, Node* parent) {
  Result<BuiltObjects> built = source.Build(*this);
  if (!built) {
    Log::Error("Instantiate: " + built.error());
    return nullptr;
  }
  return Enter(std::move(built).value(), parent);
}

Object* World::Instantiate(const Object& original, Node* parent) {
  return Enter(CopyTree(*this, original), parent);
}

void World::ReportApplicationPause(bool paused) { pauseReports_.push_back(paused); }

}  // namespace engine
