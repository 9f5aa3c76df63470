#include "framework/mox_manager.h"

#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include "engine/animation/animator.h"
#include "engine/audio/audio_source.h"
#include "engine/log.h"
#include "engine/object.h"
#include "engine/preferences.h"
#include "engine/render/particle_effect.h"
#include "engine/ui/ui_label.h"
#include "engine/world.h"
#include "framework/mox_behaviour.h"
#include "framework/mox_tools.h"
#include "persistence/savefile_manager.h"
#include "utility/scene_manager.h"

namespace {
using com::bramblewick::utility::SavefileManager;
using com::bramblewick::utility::SceneManager;

// Scene data supplies every reference; one that is missing fails the action that needs it,
// with a line that says which manager, which step and which field.
template <class T>
T* Required(const engine::Ref<T>& ref, const MoxManager& manager, const char* step, const char* field,
            const char* what) {
  T* target = ref.get();
  if (target == nullptr) {
    engine::Log::Error("MoxManager \"" + manager.name() + "\"." + step + ": " + field + " holds no " + what +
                       " (set it in the scene data); skipped");
  }
  return target;
}

const char* ToolboxMissing() {
  return " (MoxTools.Instance was empty at creation: the start-up hook found no template \"MoxTools\")";
}
}  // namespace

// ---------------------------------------------------------------------------------------
// Component callbacks.

void MoxManager::OnCreate() {
  MoxTools = com::bramblewick::utility::MoxTools::Instance;
  // Off at creation: the source only plays the effects asked for.
  runtimeAudioSource = &object().AddComponent<engine::AudioSource>(false);
}

void MoxManager::OnEnable() { OnAddMoxBehaviour.Subscribe<&MoxManager::AddMoxBehaviour>(*this); }

void MoxManager::OnDisable() { OnAddMoxBehaviour.Unsubscribe<&MoxManager::AddMoxBehaviour>(*this); }

void MoxManager::AnnounceNewBehaviour(MoxBehaviour& newcomer) {
  MoxBehaviour* outer = announcing_;  // announcements may nest (a hook enables another)
  announcing_ = &newcomer;
  OnAddMoxBehaviour.Raise();
  announcing_ = outer;
}

// Answering every behaviour for each newcomer made setting up a level quadratic; the others
// are answered again only when what they hold may differ from what the manager has now.
void MoxManager::AddMoxBehaviour() {
  if (announcing_ != nullptr && distributedToAll_.get() == this && recordToAll_ == gameplayData &&
      stateToAll_ == gameState) {
    announcing_->OnSelfDistributionAction(*this);
    return;
  }
  DistributeToAll();
}

void MoxManager::DistributeToAll() {
  // Noted first: a newcomer enabled by a hook of this raise is not reached by it.
  distributedToAll_ = this;
  recordToAll_ = gameplayData;
  stateToAll_ = gameState;
  OnSelfDistributionAction.Raise(*this);
}

engine::AudioSource* MoxManager::runtimeSource() const { return runtimeAudioSource.get(); }

// ---------------------------------------------------------------------------------------
// The state machine.

void MoxManager::ChangeGameState(GameState requested) { StartRoutine(ChangeState(requested)); }

// Hosted by the manager, so a pending change goes with its object. The world resumes it on the
// next frame after the per-frame updates and before the after-update pass.
engine::Routine MoxManager::ChangeState(GameState requested) {
  co_await engine::NextFrame{};
  GameState applied = requested;
  RunStep(applied);
  engine::Log::Info("Executing: " + ToString(applied));
  // Steps and their events still saw the previous state; behaviours learn the new one last.
  gameState = applied;
  OnChangeGameState.Raise(applied);
  // Every enabled behaviour took the new state with the event.
  if (distributedToAll_.get() == this && recordToAll_ == gameplayData) stateToAll_ = applied;
}

void MoxManager::RunStep(GameState& applied) {
  switch (applied) {
    case GameState::NONE: None(); break;
    case GameState::GAME_DATA_LOADED: GameDataLoad(); break;
    case GameState::GAME_INITIALIZED: GameInitialize(); break;
    case GameState::GAME_PLAY_STARTED: GameStart(); break;
    case GameState::GAME_PLAY_ENDED: GameOver(); break;
    case GameState::GAME_PLAY_PAUSED: PauseGamePlay(); break;
    case GameState::GAME_PLAY_UNPAUSED: applied = UnPauseGame(GameState::GAME_PLAY_UNPAUSED); break;
    default: break;  // outside the enumeration: no step, but logged, stored and published
  }
}

void MoxManager::None() { OnNone.Raise(); }

void MoxManager::GameDataLoad() {
  if (!MoxTools) {
    engine::Log::Error("MoxManager \"" + name() + "\".GameDataLoad: no toolbox" + ToolboxMissing() +
                       "; the record is not loaded");
  } else if (SavefileManager* saves = Required(MoxTools->savefileManager, *this, "GameDataLoad",
                                               "MoxTools.savefileManager", "SavefileManager")) {
    gameplayData = saves->LoadGameData();
  }
  // Every behaviour drops the record of construction for the loaded one.
  DistributeToAll();
  OnGameDataLoad.Raise();
}

void MoxManager::GameInitialize() { OnGameInitialize.Raise(); }

void MoxManager::GameStart() {
  gameplayData->gameStartTime = world().time().time();
  if (engine::UiLabel* label = Required(levelText, *this, "GameStart", "levelText", "UiLabel")) {
    // Widened so the largest stored level number still shows its successor.
    label->SetText("Level - " + std::to_string(static_cast<std::int64_t>(gameplayData->currentLevelNumber) + 1));
  }
  OnGameStart.Raise();
}

void MoxManager::GameOver() {
  gameplayData->gameEndTime = world().time().time();
  OnGameOver.Raise();
  std::shared_ptr<const engine::AudioClip> clip;
  if (gameplayData->isGameoverSuccess) {
    // A stored number at the top of the range stays there rather than overflowing.
    if (gameplayData->currentLevelNumber < std::numeric_limits<std::int32_t>::max()) {
      ++gameplayData->currentLevelNumber;
    }
    if (engine::Animator* screen = Required(gameSuccessUI, *this, "GameOver", "gameSuccessUI", "Animator")) {
      screen->SetBool(ConstantManager::HIDE, false);
    }
    if (engine::ParticleEffect* effect =
            Required(gameOverEffect, *this, "GameOver", "gameOverEffect", "ParticleEffect")) {
      effect->Play();
    }
    clip = gameWinAudioClip;
  } else {
    if (engine::Animator* screen = Required(gameFaildUI, *this, "GameOver", "gameFaildUI", "Animator")) {
      screen->SetBool(ConstantManager::HIDE, false);
    }
    clip = gameLoseFailAudioClip;
  }
  PlayThisSoundEffect(std::move(clip));
  SaveGame();
}

void MoxManager::PauseGamePlay() { previousState = gameState; }

GameState MoxManager::UnPauseGame(GameState /*requested*/) { return previousState; }

// ---------------------------------------------------------------------------------------
// Input relay and tasks.

void MoxManager::ProcessTapping(TappingType tappingType, engine::Vec3 tapOnWorldSpace) {
  OnTap.Raise(tappingType, tapOnWorldSpace);
}

void MoxManager::ProcessDragging(engine::Vec3 dragAmount) { OnDrag.Raise(dragAmount); }

void MoxManager::ProcessSwipping(SwippingType swippingType) { OnSwip.Raise(swippingType); }

void MoxManager::OnCompleteATask() {
  ++totalCompletedTask;
  OnCompleteTask.Raise();
  // Only the count that meets the goal exactly ends the level; later ones request nothing.
  if (totalCompletedTask == totalGivenTask) {
    gameplayData->isGameoverSuccess = true;
    gameplayData->gameEndTime = world().time().time();
    ChangeGameState(GameState::GAME_PLAY_ENDED);
  }
}

void MoxManager::OnIncompleteATask() {
  ++totalIncompleteTask;
  OnIncompleteTask.Raise();
}

// ---------------------------------------------------------------------------------------
// Navigation, sound, saving, distribution.

void MoxManager::NextLevel() {
  if (!MoxTools) {
    engine::Log::Error("MoxManager \"" + name() + "\".NextLevel: no toolbox" + ToolboxMissing());
  } else if (SceneManager* loader =
                 Required(MoxTools->sceneManager, *this, "NextLevel", "MoxTools.sceneManager", "SceneManager")) {
    loader->LoadNextLevel();
  }
}

void MoxManager::ReloadLevel() {
  if (!MoxTools) {
    engine::Log::Error("MoxManager \"" + name() + "\".ReloadLevel: no toolbox" + ToolboxMissing());
  } else if (SceneManager* loader = Required(MoxTools->sceneManager, *this, "ReloadLevel",
                                             "MoxTools.sceneManager", "SceneManager")) {
    loader->ReLoadLevel();
  }
}

void MoxManager::PlayThisSoundEffect(std::shared_ptr<const engine::AudioClip> audioClip) {
  engine::AudioSource* source = runtimeAudioSource.get();
  if (source == nullptr) {
    engine::Log::Error("MoxManager \"" + name() + "\".PlayThisSoundEffect: the manager's audio source is gone");
    return;
  }
  if (!audioClip) {
    engine::Log::Error("MoxManager \"" + name() +
                       "\".PlayThisSoundEffect: no clip given (set the clip fields in the scene data)");
    return;
  }
  source->SetClip(std::move(audioClip));
  source->Play();
}

void MoxManager::SaveGame() {
  if (!MoxTools) {
    engine::Log::Error("MoxManager \"" + name() + "\".SaveGame: no toolbox" + ToolboxMissing() +
                       "; the record is not saved");
    return;
  }
  SavefileManager* saves =
      Required(MoxTools->savefileManager, *this, "SaveGame", "MoxTools.savefileManager", "SavefileManager");
  if (saves == nullptr) return;
  try {
    saves->SaveGameData(*gameplayData);
  } catch (const engine::PreferencesError& error) {
    // A store with a file keeps the writes pending and retries them at the end of every frame;
    // a memory-only store never writes anything.
    const bool retried = world().preferences().persistent();
    engine::Log::Error("MoxManager \"" + name() + "\".SaveGame: the progress is NOT saved (" + error.what() +
                       (retried ? "); the writes are kept and retried at the end of every frame"
                                : "); the store is kept in memory only, so nothing will be saved"));
  }
}

void MoxManager::DistributeMoxManager() { DistributeToAll(); }

// ---------------------------------------------------------------------------------------
// Level numbers.

std::int32_t MoxManager::ModedLevelNumber(std::int32_t levelNumber) {
  return levelNumber % ConstantManager::TOTAL_GAME_LEVELS;
}

std::int32_t MoxManager::LevelMultiplayer(std::int32_t levelNumber) {
  return levelNumber / ConstantManager::TOTAL_GAME_LEVELS;
}

std::int32_t MoxManager::ValidLevelIndex(std::int32_t levelNumber, std::int32_t sceneCount) {
  if (sceneCount < 2) return 0;
  const std::int32_t inCycle = ModedLevelNumber(levelNumber) % (sceneCount - 1);
  return (inCycle > 0 ? inCycle : 0) + 1;
}

std::int32_t MoxManager::GetModedLevelNumber() const { return ModedLevelNumber(gameplayData->currentLevelNumber); }

std::int32_t MoxManager::GetLevelMultiplayer() const { return LevelMultiplayer(gameplayData->currentLevelNumber); }

std::int32_t MoxManager::GetValidLevelIndex() const {
  const int sceneCount = world().sceneCount();
  if (sceneCount < 2) {
    engine::Log::Error("MoxManager \"" + name() + "\".GetValidLevelIndex: the build lists " +
                       std::to_string(sceneCount) +
                       " scene(s), so there is no level scene after the boot scene (build index 0); "
                       "add level scenes to assets/build.json. Staying in the boot scene");
    return 0;
  }
  return ValidLevelIndex(gameplayData->currentLevelNumber, sceneCount);
}
