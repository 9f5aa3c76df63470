/*
 * Plays the game through its pointer input and reports how each level went. Autoplay is a state
 * machine driven once a frame: a scene load resets it and scans the track into a list sorted by z,
 * then Decide presses or lifts one Finger according to the phase, and Report writes the result
 * when a level ends. The flame decision comes from that list or, for the human-like player, from
 * HumanPlayer. RunAutoplay owns the world and runs the frames itself, while AutoplayPlayer and
 * BuiltinPlayer wrap the same class for a world stepped elsewhere and must be called around its
 * frames.
 */
#include "app/autoplay.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "app/track_shape.h"
#include "clients/service_clients.h"
#include "engine/animation/animator.h"
#include "engine/data_folder.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/object.h"
#include "engine/physics/collider.h"
#include "engine/preferences.h"
#include "engine/random.h"
#include "engine/ref.h"
#include "engine/ui/ui_button.h"
#include "engine/ui/ui_label.h"
#include "engine/ui/ui_system.h"
#include "engine/world.h"
#include "framework/constant_manager.h"
#include "framework/mox_tools.h"
#include "gameplay/finishing_manager.h"
#include "gameplay/game_manager.h"
#include "gameplay/level_stars.h"
#include "gameplay/pickups_item.h"
#include "gameplay/pickups_type.h"
#include "gameplay/player_controller.h"
#include "persistence/savefile_manager.h"

namespace emberchef {

namespace {

using com::bramblewick::utility::MoxTools;
using com::bramblewick::utility::SavefileManager;

// A person reads an end screen for a moment before pressing its button.
constexpr float END_SCREEN_PAUSE = 0.5f;
// An end screen whose button cannot be pressed by then is left through the manager.
constexpr float BUTTON_WAIT = 5.0f;
// Frames the flame decision lags the lighter: the press reaches the lighter's next frame
// update, and the physics steps after it are the first to use it.
constexpr float LOOKAHEAD_STEPS = 3.0f;

// Something ahead on the track the flame matters for.
struct TrackThing {
  // Food and sensors ask for the flame; a bomb within reach overrules both.
  enum class Kind { Food, Bomb, Sensor };
  Kind kind;
  // Centre along the track as it was when ScanTrack ran; it does not follow later movement.
  float z;
  float halfDepth;
  // Looked at again on each decision, because a collider that has been switched off no longer
  // matters for the flame.
  engine::Ref<engine::Collider> collider;
  // Empty for a sensor, which keeps sensors out of the handled count in Report.
  engine::Ref<PickupsItem> pickup;
};

// The pointer as the player's finger; the input takes one change a frame.
class Finger {
 public:
  explicit Finger(engine::Input& input) : input_(input) {}
  // Does nothing while the finger is down, so a second press cannot be reported without a release
  // in between.
  void Press(engine::Vec2 at) {
    if (down_) return;
    input_.ReportPress(at);
    at_ = at;
    down_ = true;
  }
  void Lift() {
    if (!down_) return;
    // Released where it was pressed, so that press and release land on the same spot.
    input_.ReportRelease(at_);
    down_ = false;
  }
  bool down() const { return down_; }

 private:
  engine::Input& input_;
  engine::Vec2 at_{};
  bool down_ = false;
};

// The button a press at `at` reaches: the one on the topmost pointer target or above it.
engine::UiButton* ButtonTaking(engine::World& world, engine::Vec2 at) {
  engine::UiElement* topmost = world.ui().TopmostAt(at);
  // Climbs from the hit element through its parents, so a label or image inside a button still
  // leads to that button. The first active button on the way wins, even one that is not
  // interactable; callers that care check that themselves.
  for (engine::Node* n = topmost ? &topmost->node() : nullptr; n != nullptr; n = n->parent()) {
    for (const auto& component : n->object().components()) {
      auto* button = dynamic_cast<engine::UiButton*>(component.get());
      if (button != nullptr && button->isActiveAndEnabled()) return button;
    }
  }
  return nullptr;
}

// A live, pressable button that calls `method`, with nothing over its centre.
engine::UiButton* PressableButton(engine::World& world, std::string_view method) {
  // A button may call several methods, and one match is enough. The last test asks what a press at
  // the centre would really reach, which rules out a button covered by another element.
  for (engine::UiButton* button : world.FindComponents<engine::UiButton>()) {
    if (!button->isActiveAndEnabled() || !button->interactable()) continue;
    const auto& calls = button->onClick();
    if (std::none_of(calls.begin(), calls.end(), [method](const engine::MethodCall& c) { return c.method == method; })) {
      continue;
    }
    if (ButtonTaking(world, button->ScreenRect().center()) == button) return button;
  }
  return nullptr;
}

// Where a tap on "the screen" goes: a spot that presses no button.
engine::Vec2 FreeSpot(engine::World& world) {
  const engine::Vec2 size = world.screenSize();
  // Fractions of the screen, tried in order: on a 1000 by 2000 screen the first spot is (500,
  // 800). If a button takes every one of them, that first spot is used anyway.
  const engine::Vec2 spots[] = {{0.5f, 0.4f}, {0.5f, 0.25f}, {0.5f, 0.6f}, {0.2f, 0.5f}, {0.8f, 0.5f}, {0.5f, 0.1f}};
  for (engine::Vec2 spot : spots) {
    const engine::Vec2 at{spot.x * size.x, spot.y * size.y};
    if (ButtonTaking(world, at) == nullptr) return at;
  }
  return {size.x * 0.5f, size.y * 0.4f};
}

// A screen counts as shown while its HIDE flag is off; an unset reference counts as not shown.
bool Shown(const engine::Ref<engine::Animator>& screen) {
  return screen && !screen->GetBool(ConstantManager::HIDE);
}

// One decimal, so 12.34 becomes "12.3". snprintf cuts off anything that would not fit the buffer.
std::string Fixed1(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", static_cast<double>(value));
  return text;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// The run: boot, then one level after another until enough have been played.

class Autoplay {
 public:
  // Keeps references to the settings and the world, so both must outlive this object. The listener
  // is added here, before the world is started by Run, so that the first scene load is noticed
  // too.
  Autoplay(const AutoplaySettings& settings, std::FILE* out, engine::World& world)
      : settings_(settings), out_(out), world_(world), finger_(world.input()) {
    if (settings_.player == PlayerKind::Human) {
      // The fallback of 0 applies only when the caller gave no seed; RunAutoplay passes the one it
      // drew.
      human_ = std::make_unique<HumanPlayer>(world_, settings_.human, settings_.seed.value_or(0));
    }
    // Only raises a flag. The work waits for CheckSceneLoad, outside the world's own loading.
    sceneListener_ = world_.AddSceneLoadedListener([this](const engine::SceneInfo&) { sceneJustLoaded_ = true; });
  }
  // The listener captures this object, so it has to be gone before the object is.
  ~Autoplay() { world_.RemoveSceneLoadedListener(sceneListener_); }
  Autoplay(const Autoplay&) = delete;
  Autoplay& operator=(const Autoplay&) = delete;

  int Run() {
    world_.Start();
    levelClockStart_ = world_.time().time();
    while (Step()) world_.Frame(settings_.frameSeconds);
    return result_;
  }

  // Takes in what the last frame did and sets the finger for the next one; false once every
  // level is played or the run is stuck (result() says which).
  bool Step() {
    // Once finished, further calls neither report again nor touch the finger.
    if (finished_) return false;
    // Comes before Decide, so that a decision is not made with references and a track from the
    // scene that was just replaced.
    CheckSceneLoad();
    if (played_ < settings_.levels) {
      if (!world_.lastSceneError().empty()) {
        return Finish(Stuck("the scene could not be loaded: " + world_.lastSceneError()));
      }
      // The clock restarts in Report, so with a limit of 60 s a level reported at 100 s gives the
      // next one until 160 s of game time.
      if (!settings_.flameOnly && world_.time().time() - levelClockStart_ > settings_.levelTimeLimit) {
        return Finish(
            Stuck("no end after " + Fixed1(settings_.levelTimeLimit) + " s of game time (" + WhereItIs() + ")"));
      }
      Decide();
    }
    // Asked a second time because Decide may have reported the last level just now. With a level
    // count of 0 the run gets here on the first call and ends without a frame.
    if (played_ < settings_.levels) return true;
    std::fprintf(out_, "done: %d level(s) played (%d success, %d fail) in %s s of game time, %lld frames\n", played_,
                 successes_, played_ - successes_, Fixed1(world_.time().time()).c_str(),
                 static_cast<long long>(world_.time().frameCount()));
    // Writes still pending get one more try, as at quit.
    world_.preferences().CommitPending();
    // Read after the commit, so only writes that failed again count as unsaved.
    if (const std::string& unsaved = world_.preferences().unsavedReason(); !unsaved.empty()) {
      std::fprintf(out_, "progress NOT saved: %s\n", unsaved.c_str());
      std::fflush(out_);
      return Finish(AUTOPLAY_NOT_SAVED);
    }
    if (anyUnsaved_) std::fprintf(out_, "progress saved: every write is in the store after an earlier failure\n");
    std::fflush(out_);
    return Finish(AUTOPLAY_DONE);
  }

  bool finished() const { return finished_; }
  int result() const { return result_; }
  void SetHoldsFlame(bool holds) { holdsFlame_ = holds; }

  // For a world stepped by someone else.
  void BeforeFrame() { Decide(); }
  void AfterFrame() { CheckSceneLoad(); }

 private:
  // Returns false so that Step can end the run and give its own result in one statement.
  bool Finish(int result) {
    finished_ = true;
    result_ = result;
    return false;
  }

  // A level goes StartScreen, Playing, ChefScene (on success only), EndScreen, Leaving. Leaving
  // lasts until the next scene load, which leads back to StartScreen, or to WaitingForLevel if the
  // scene has no GameManager.
  enum class Phase { WaitingForLevel, StartScreen, Playing, ChefScene, EndScreen, Leaving };

  void CheckSceneLoad() {
    if (!sceneJustLoaded_) return;
    sceneJustLoaded_ = false;
    // A press still held from the old scene would otherwise make the first Press of the new one do
    // nothing.
    finger_.Lift();
    manager_ = engine::Ref<GameManager>(world_.FindComponent<GameManager>());
    if (!manager_) {
      phase_ = Phase::WaitingForLevel;  // the boot scene, or a scene without a level in it
      return;
    }
    lighter_ = engine::Ref<PlayerController>(world_.FindComponent<PlayerController>());
    finishing_ = engine::Ref<FinishingManager>(world_.FindComponent<FinishingManager>());
    lighterCollider_ = engine::Ref<engine::Collider>(
        lighter_ ? lighter_->object().GetComponentInChildren<engine::Collider>() : nullptr);
    ScanTrack();
    chefTapsMade_ = 0;
    flamePresses_ = 0;
    startSeenAt_ = -1;
    phase_ = Phase::StartScreen;
  }

  // Rebuilds the list from the live scene and rewinds next_. Pickups without a collider are left
  // out, so they do not count towards the food total either.
  void ScanTrack() {
    track_.clear();
    next_ = 0;
    for (PickupsItem* item : world_.FindComponents<PickupsItem>()) {
      auto* collider = item->GetComponent<engine::Collider>();
      if (collider == nullptr) continue;
      const auto kind = IsBomb(item->currentPickupsIndex()) ? TrackThing::Kind::Bomb : TrackThing::Kind::Food;
      track_.push_back({kind, CentreZ(*collider), HalfDepthZ(*collider), engine::Ref<engine::Collider>(collider),
                        engine::Ref<PickupsItem>(item)});
    }
    for (engine::Collider* collider : world_.FindComponents<engine::Collider>()) {
      if (collider->object().layer() != ConstantManager::SENSOR) continue;
      track_.push_back({TrackThing::Kind::Sensor, CentreZ(*collider), HalfDepthZ(*collider),
                        engine::Ref<engine::Collider>(collider), {}});
    }
    // WantsFlame relies on this order, both to skip what is behind and to stop at the first thing
    // too far ahead.
    std::sort(track_.begin(), track_.end(), [](const TrackThing& a, const TrackThing& b) { return a.z < b.z; });
  }

  // Sets the finger for the coming frame.
  void Decide() {
    const float now = world_.time().time();
    switch (phase_) {
      case Phase::WaitingForLevel:
      case Phase::Leaving:
        break;
      case Phase::StartScreen:
        // Only a press made once the start screen waits for it starts play.
        if (settings_.flameOnly) {
          // Someone else's press starts play; the flame is the player's from then on.
          if (manager_ && manager_->gameState == GameState::GAME_PLAY_STARTED) {
            // Kept for the report, because the game's own number may have moved on by the time a
            // success is noticed.
            levelNumber_ = manager_->gameplayData->currentLevelNumber;
            ScanTrack();
            playStartedAt_ = now;
            phase_ = Phase::Playing;
          }
        } else if (manager_ && manager_->gameState == GameState::GAME_INITIALIZED) {
          // A person presses a reaction after the start screen shows.
          if (human_ && startSeenAt_ < 0) startSeenAt_ = human_->ReactionTo(now);
          if (human_ && now < startSeenAt_) break;
          levelNumber_ = manager_->gameplayData->currentLevelNumber;
          // Again: the torch gates have found their places since the scene loaded.
          ScanTrack();
          if (human_ && lighter_ && lighterCollider_) human_->Scan(*lighter_, *lighterCollider_);
          // The finger stays down into the Playing phase. The next decision either keeps it there
          // as the flame or lifts it, and this press is not counted in flamePresses_.
          finger_.Press(FreeSpot(world_));
          playStartedAt_ = now;
          phase_ = Phase::Playing;
        }
        break;
      case Phase::Playing:
        if (!manager_) return;
        if (manager_->gameState == GameState::GAME_PLAY_ENDED) {
          finger_.Lift();
          playEndedAt_ = now;
          // Taken now, since the lighter may be elsewhere by the time a success is reported after
          // the chef scene.
          if (lighter_) playEndZ_ = lighter_->node().position().z;
          if (manager_->gameplayData->isGameoverSuccess) {
            phase_ = Phase::ChefScene;
          } else {
            // A failure has no chef scene, so it is reported at once. Report comes first in both
            // outcomes because it reads the scene that the end screen's button is about to
            // replace.
            Report(false);
            EnterEndScreen(now, "ReloadLevel");
          }
          return;
        }
        if (!holdsFlame_ || !(human_ ? human_->WantsFlame(now) : WantsFlame())) {
          finger_.Lift();
        } else if (!finger_.down()) {
          // Counts presses, not frames: holding the flame over three foods in a row is one press.
          ++flamePresses_;
          finger_.Press(FreeSpot(world_));
        }
        break;
      case Phase::ChefScene:
        if (!manager_) return;
        // Either sign ends the chef scene: the level number has advanced or the success screen is
        // up.
        if (manager_->gameplayData->currentLevelNumber != levelNumber_ || Shown(manager_->gameSuccessUI)) {
          finger_.Lift();
          Report(true);
          EnterEndScreen(now, "NextLevel");
          return;
        }
        if (human_) {
          // The tap limit blocks new taps but not the one in progress. With a limit of 3, the
          // third press brings the count to 3, and finger_.down() lets it last as long as the
          // human-like player holds it.
          const bool down = finishing_ && finishing_->isTapping() && human_->ChefFingerDown(now) &&
                            (settings_.chefTaps < 0 || chefTapsMade_ < settings_.chefTaps || finger_.down());
          if (!down) {
            finger_.Lift();
          } else if (!finger_.down()) {
            ++chefTapsMade_;
            finger_.Press(FreeSpot(world_));
          }
          break;
        }
        // As fast as frames allow: down one frame, up the next; no more than asked.
        if (settings_.flameOnly) break;
        // A finger that is down falls through to the lift below, so a tap takes two frames: 60
        // frames allow at most 30 taps. A limit of 0 means no taps at all.
        if (finishing_ && finishing_->isTapping() && !finger_.down() &&
            (settings_.chefTaps < 0 || chefTapsMade_ < settings_.chefTaps)) {
          ++chefTapsMade_;
          finger_.Press(FreeSpot(world_));
        } else {
          finger_.Lift();
        }
        break;
      case Phase::EndScreen:
        PressEndButton(now);
        break;
    }
  }

  // Holds the flame while food or a sensor is about to meet the lighter, unless a bomb is.
  bool WantsFlame() {
    engine::Collider* own = lighterCollider_.get();
    PlayerController* lighter = lighter_.get();
    if (own == nullptr || lighter == nullptr) return false;
    const float z = CentreZ(*own);
    const float half = HalfDepthZ(*own);
    // A negative additional speed is ignored, so the lead is not made shorter than the default
    // speed needs.
    const float topSpeed = std::max(lighter->defaultSpeed + lighter->additonalSpeed, lighter->defaultSpeed);
    // At speed 5 with steps of 0.02 s the lead is 0.3. If both half depths are 0.25, a thing 0.7
    // ahead has a gap to its edge of 0.2 and counts, while one 1.0 ahead has 0.5 and does not.
    const float lead = topSpeed * world_.time().fixedDeltaTime() * LOOKAHEAD_STEPS;
    // Things left behind for good are skipped once.
    while (next_ < track_.size() && track_[next_].z + track_[next_].halfDepth + half < z) ++next_;
    bool bomb = false;
    bool wanted = false;
    for (std::size_t i = next_; i < track_.size(); ++i) {
      const TrackThing& thing = track_[i];
      const float gap = thing.z - z;
      const float reach = thing.halfDepth + half;
      // Centres are sorted by z, so the search ends here instead of walking the rest of the track.
      if (gap - reach > lead) break;
      engine::Collider* collider = thing.collider.get();
      if (collider == nullptr || !collider->isActiveAndEnabled()) continue;  // cooked, set off or gone
      if (thing.kind == TrackThing::Kind::Bomb) {
        bomb = true;
      } else if (thing.kind == TrackThing::Kind::Food || gap > -reach) {
        wanted = true;
      }
    }
    // A bomb in reach wins even with food beside it: missing food costs less than setting off a
    // bomb.
    return wanted && !bomb;
  }

  // The method name is stored as a bare pointer, so pass a string literal. It picks the button to
  // look for and, if none can be pressed, the manager call to make instead.
  void EnterEndScreen(float now, const char* method) {
    phase_ = Phase::EndScreen;
    endScreenSince_ = now;
    endMethod_ = method;
    buttonPressed_ = false;
  }

  // Presses the end screen's button (down one frame, up the next) once it can be pressed.
  void PressEndButton(float now) {
    if (settings_.flameOnly) {
      phase_ = Phase::Leaving;
      return;
    }
    // The frame after the press: the release completes the click, and the phase then waits for the
    // scene to change.
    if (buttonPressed_) {
      finger_.Lift();
      phase_ = Phase::Leaving;
      return;
    }
    // For an end screen entered at 100 s, the button is looked for from 100.5 s, and from 105 s
    // the manager is called directly.
    if (now - endScreenSince_ < END_SCREEN_PAUSE) return;
    if (engine::UiButton* button = PressableButton(world_, endMethod_)) {
      finger_.Press(button->ScreenRect().center());
      buttonPressed_ = true;
      return;
    }
    if (now - endScreenSince_ >= BUTTON_WAIT && manager_) {
      engine::Log::Warning("autoplay: no button calling " + std::string(endMethod_) + " can be pressed in scene \"" +
                           world_.activeScene().name + "\" after " + Fixed1(BUTTON_WAIT) +
                           " s; calling GameManager." + endMethod_ + " directly");
      if (std::string_view(endMethod_) == "NextLevel") {
        manager_->NextLevel();
      } else {
        manager_->ReloadLevel();
      }
      phase_ = Phase::Leaving;
    }
  }

  // Must run while the level's scene is still loaded, since it reads the food, verdict and stars
  // from live objects. It also counts the level as played, whether won or lost.
  void Report(bool success) {
    int foodCooked = 0;
    int food = 0;
    bool bombSetOff = false;
    for (const TrackThing& thing : track_) {
      if (thing.kind == TrackThing::Kind::Food) ++food;
      const engine::Collider* collider = thing.collider.get();
      // The lighter switches a pickup's collider off when the flame handles it.
      const bool handled = thing.pickup && collider != nullptr && !collider->enabled();
      if (handled && thing.kind == TrackThing::Kind::Food) ++foodCooked;
      if (handled && thing.kind == TrackThing::Kind::Bomb) bombSetOff = true;
    }
    // The game counts levels from 0, so the stored number 0 is printed as level 1.
    std::string line = "level " + std::to_string(std::int64_t{levelNumber_} + 1) + " [" + world_.activeScene().name +
                       "]: ";
    if (success) {
      const engine::UiLabel* verdict = manager_->chefFeedbackText.get();
      line += "success | food cooked " + std::to_string(foodCooked) + " of " + std::to_string(food) + " | multiplier " +
              std::to_string(finishing_ ? finishing_->spicesUsed() : 0) + " | verdict \"" +
              (verdict ? verdict->text() : std::string()) + "\" | stars " + StarsEarned();
      ++successes_;
    } else {
      // The cause is inferred: if no bomb was set off, the failure is put down to an enemy.
      line += std::string("fail (") + (bombSetOff ? "bomb" : "enemy") + ") | food cooked " +
              std::to_string(foodCooked) + " of " + std::to_string(food) + " | multiplier - | verdict - | stars -";
    }
    if (const std::string& unsaved = world_.preferences().unsavedReason(); !unsaved.empty()) {
      // Remembered for the end of the run, so that Step can say when a later write made up for
      // this failure.
      anyUnsaved_ = true;
      line += " | NOT SAVED: currentLevelNumber " + StoredLevel() + " is not in the store (" + unsaved + ")";
    } else {
      line += " | stored currentLevelNumber " + StoredLevel();
    }
    // BuiltinPlayer passes no output, and then the line is dropped while the callback below still
    // runs.
    if (out_ != nullptr) {
      std::fprintf(out_, "%s\n", line.c_str());
      std::fflush(out_);
    }
    if (settings_.onLevel) {
      LevelResult result;
      result.levelNumber = levelNumber_ + 1;
      result.scene = world_.activeScene().name;
      result.success = success;
      if (!success) result.cause = bombSetOff ? "bomb" : "enemy";
      result.endZ = playEndZ_;
      if (const PlayerController* lighter = lighter_.get()) {
        if (const engine::Object* finish = lighter->finishLine.get()) result.finishZ = finish->node().position().z;
      }
      result.foodCooked = foodCooked;
      result.food = food;
      result.playSeconds = playEndedAt_ - playStartedAt_;
      result.flamePresses = flamePresses_;
      result.chefTaps = chefTapsMade_;
      for (const TrackThing& thing : track_) {
        if (thing.kind == TrackThing::Kind::Bomb) result.bombZs.push_back(thing.z);
        if (thing.kind == TrackThing::Kind::Sensor) result.gateZs.push_back(thing.z);
      }
      settings_.onLevel(result);
    }
    ++played_;
    // The next level's time limit begins here and so includes this level's end screen.
    levelClockStart_ = world_.time().time();
  }

  // A dash stands for a scene without LevelStars or a negative count, which would otherwise read
  // as a real result.
  std::string StarsEarned() {
    const LevelStars* stars = world_.FindComponent<LevelStars>();
    return stars != nullptr && stars->earned() >= 0 ? std::to_string(stars->earned()) : std::string("-");
  }

  // Goes through the game's own SavefileManager, so the line shows what the game itself would
  // load.
  std::string StoredLevel() {
    SavefileManager* saves = MoxTools::Instance ? MoxTools::Instance->savefileManager.get() : nullptr;
    if (saves == nullptr) return "? (no SavefileManager in the toolbox)";
    return std::to_string(saves->LoadGameData()->currentLevelNumber);
  }

  std::string WhereItIs() const {
    std::string where = "scene \"" + world_.activeScene().name + "\"";
    if (const GameManager* manager = manager_.get()) {
      where += ", state " + std::to_string(static_cast<int>(manager->gameState));
    }
    if (const PlayerController* lighter = lighter_.get()) {
      where += ", lighter at z " + Fixed1(lighter->node().position().z);
    }
    return where;
  }

  // Only prints the reason and gives the exit code; the caller hands that to Finish to end the
  // run.
  int Stuck(const std::string& why) {
    std::fprintf(out_, "level %lld: stuck: %s\n", static_cast<long long>(played_) + 1, why.c_str());
    std::fflush(out_);
    return AUTOPLAY_STUCK;
  }

  const AutoplaySettings& settings_;
  std::FILE* out_;
  engine::World& world_;
  Finger finger_;

  int sceneListener_ = 0;
  bool sceneJustLoaded_ = false;
  Phase phase_ = Phase::WaitingForLevel;
  engine::Ref<GameManager> manager_;
  engine::Ref<PlayerController> lighter_;
  engine::Ref<FinishingManager> finishing_;
  engine::Ref<engine::Collider> lighterCollider_;
  std::vector<TrackThing> track_;
  std::size_t next_ = 0;

  std::int32_t levelNumber_ = 0;
  float levelClockStart_ = 0;
  float endScreenSince_ = 0;
  const char* endMethod_ = "NextLevel";
  bool buttonPressed_ = false;
  int played_ = 0;
  int successes_ = 0;
  bool finished_ = false;
  int result_ = AUTOPLAY_DONE;

  int chefTapsMade_ = 0;
  bool anyUnsaved_ = false;
  bool holdsFlame_ = true;

  std::unique_ptr<HumanPlayer> human_;
  float startSeenAt_ = -1;
  float playStartedAt_ = 0;
  float playEndedAt_ = 0;
  float playEndZ_ = 0;
  int flamePresses_ = 0;
};

// Autoplay is given the member copy, not the parameter, because it keeps a reference and the
// caller's settings may be gone later.
BuiltinPlayer::BuiltinPlayer(engine::World& world, const AutoplaySettings& settings)
    : settings_(settings), autoplay_(std::make_unique<Autoplay>(settings_, nullptr, world)) {
  autoplay_->AfterFrame();
}

BuiltinPlayer::~BuiltinPlayer() = default;

void BuiltinPlayer::BeforeFrame() { autoplay_->BeforeFrame(); }

void BuiltinPlayer::AfterFrame() { autoplay_->AfterFrame(); }

// The order of the members matters: autoplay refers to settings, so settings must be built first
// and destroyed last.
struct AutoplayPlayer::State {
  State(const AutoplaySettings& s, std::FILE* out, engine::World& world) : settings(s), autoplay(settings, out, world) {}
  AutoplaySettings settings;
  Autoplay autoplay;
};

AutoplayPlayer::AutoplayPlayer(const AutoplaySettings& settings, std::FILE* out, engine::World& world)
    : state_(std::make_unique<State>(settings, out, world)) {}

AutoplayPlayer::~AutoplayPlayer() = default;

// Uses Step, so the level count, the time limit and the final summary apply here, unlike in
// BuiltinPlayer, which calls Decide directly.
bool AutoplayPlayer::BeforeFrame() { return state_->autoplay.Step(); }

void AutoplayPlayer::SetHoldsFlame(bool holds) { state_->autoplay.SetHoldsFlame(holds); }

bool AutoplayPlayer::finished() const { return state_->autoplay.finished(); }

int AutoplayPlayer::result() const { return state_->autoplay.result(); }

int RunAutoplay(const AutoplaySettings& settings, std::FILE* out) {
  const std::filesystem::path dataDir = settings.dataDir.empty() ? engine::DefaultDataFolder() : settings.dataDir;
  std::error_code error;
  // A path that does not exist passes, as the folder can still be made; only an existing
  // non-folder is refused.
  if (std::filesystem::exists(dataDir, error) && !std::filesystem::is_directory(dataDir, error)) {
    std::fprintf(stderr, "emberchef: --data-dir %s is a file; the progress needs a folder (it is made if missing)\n",
                 dataDir.string().c_str());
    return AUTOPLAY_BAD_SETUP;
  }

  // Tests whether a seed was given, not its value, so a seed of 0 is used as it is.
  const std::uint64_t seed = settings.seed ? *settings.seed : std::random_device{}();
  engine::Random::Seed(seed);
  // The state changes are logged as info; the per-level lines say what matters.
  engine::Log::SetStderrLevel(engine::LogLevel::Warning);

  engine::WorldSettings worldSettings;
  worldSettings.assetsDir = settings.assetsDir;
  worldSettings.dataDir = dataDir;
  engine::World world(worldSettings);
  // Checked before any level is played, so a run does not spend its time on progress that cannot
  // be kept.
  if (!world.preferences().persistent()) {
    std::fprintf(stderr,
                 "emberchef: the progress cannot be stored in %s (the log above says why); pick a writable "
                 "--data-dir\n",
                 dataDir.string().c_str());
    return AUTOPLAY_BAD_SETUP;
  }
  if (settings.firstLevel > 0) {
    // The store counts from 0: a first level of 3 is written as 2. It has to be in place before
    // Run starts the world.
    world.preferences().SetInt(ConstantManager::currentLevelNumber, settings.firstLevel - 1);
    world.preferences().CommitPending();
  }
  std::fprintf(out, "emberchef autoplay: %d level(s)%s, seed %llu%s, progress in %s (stored currentLevelNumber %d)\n",
               settings.levels, settings.player == PlayerKind::Human ? " by the human-like player" : "", static_cast<unsigned long long>(seed),
               settings.seed ? "" : " (drawn; --seed repeats it)", dataDir.string().c_str(),
               world.preferences().GetInt(ConstantManager::currentLevelNumber));
  std::fflush(out);
  const clients::ServiceClients services(world);
  AutoplaySettings seeded = settings;
  // Hands the drawn seed on, so that the human-like player is repeatable from the printed number
  // too.
  seeded.seed = seed;
  // Declared last and therefore destroyed first, while the world it removes its listener from and
  // the settings it refers to still exist.
  Autoplay autoplay(seeded, out, world);
  return autoplay.Run();
}

}  // namespace emberchef
