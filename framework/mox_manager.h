#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "engine/animation/animator.h"
#include "engine/audio/audio_source.h"
#include "engine/audio/audio_clip.h"
#include "engine/component.h"
#include "engine/math.h"
#include "engine/ref.h"
#include "engine/render/particle_effect.h"
#include "engine/routine.h"
#include "engine/type_registry.h"
#include "engine/ui/ui_label.h"
#include "framework/constant_manager.h"
#include "framework/game_state.h"
#include "framework/gameplay_data.h"
#include "framework/i_hierarchy_icon.h"
#include "framework/mox_event.h"

namespace com::bramblewick::utility {
class MoxTools;
}
class MoxBehaviour;

// Base of the one manager every scene holds. It owns the scene's state and the progress
// record, applies requested states one frame later and publishes every step, state change,
// task result and gesture through class-wide events that every enabled behaviour hears.
class MoxManager : public engine::Component, public IHierarchyIcon {
 public:
  // ---- The event hub: class-wide, shared by every manager and behaviour in the process ----
  static inline MoxEvent<> OnAddMoxBehaviour;
  static inline MoxEvent<MoxManager&> OnSelfDistributionAction;
  static inline MoxEvent<GameState> OnChangeGameState;
  static inline MoxEvent<> OnNone;
  static inline MoxEvent<> OnGameDataLoad;
  static inline MoxEvent<> OnGameInitialize;
  static inline MoxEvent<> OnGameStart;
  static inline MoxEvent<> OnGameOver;
  static inline MoxEvent<> OnCompleteTask;
  static inline MoxEvent<> OnIncompleteTask;
  static inline MoxEvent<TappingType, engine::Vec3> OnTap;
  static inline MoxEvent<engine::Vec3> OnDrag;
  static inline MoxEvent<SwippingType> OnSwip;

  // ---- Fields ----
  std::shared_ptr<GameplayData> gameplayData = std::make_shared<GameplayData>();
  GameState gameState = GameState::NONE;
  // Scene data.
  engine::Ref<engine::ParticleEffect> gameOverEffect;
  engine::Ref<engine::Animator> gameStartingUI;
  engine::Ref<engine::Animator> gamePlayUI;
  engine::Ref<engine::Animator> gameSuccessUI;
  engine::Ref<engine::Animator> gameFaildUI;
  engine::Ref<engine::Animator> gameCustomUI;
  engine::Ref<engine::UiLabel> levelText;
  std::shared_ptr<const engine::AudioClip> gameWinAudioClip;
  std::shared_ptr<const engine::AudioClip> gameLoseFailAudioClip;
  // Completed tasks that make the level a success; the game sets it.
  std::int32_t totalGivenTask = 0;
  std::int32_t totalCompletedTask = 0;
  std::int32_t totalIncompleteTask = 0;
  // The toolbox, taken at creation.
  engine::Ref<com::bramblewick::utility::MoxTools> MoxTools;
  bool debugModeOn = false;

  // Scene-data fields and the methods controls and animation events may call; derived
  // managers inherit this and may add their own.
  template <class T>
  static void Describe(engine::TypeBuilder<T>& t);

  std::string_view EditorIconPath() const override { return "MoxManagerIcon"; }
  int ExecutionOrder() const final { return ConstantManager::MoxManagerOrder; }

  // ---- Input relay: passed on unchanged to input-registered behaviours ----
  virtual void ProcessTapping(TappingType tappingType, engine::Vec3 tapOnWorldSpace);
  virtual void ProcessDragging(engine::Vec3 dragAmount);
  virtual void ProcessSwipping(SwippingType swippingType);

  // ---- Tasks ----
  // Counts a completed task; reaching totalGivenTask exactly ends the level in success.
  virtual void OnCompleteATask();
  virtual void OnIncompleteATask();

  // ---- Navigation (for controls and animation events) ----
  virtual void NextLevel();
  virtual void ReloadLevel();

  // ---- State machine ----
  // Requests a state; it is applied on the next frame, after that frame's updates.
  virtual void ChangeGameState(GameState requested);
  virtual void None();
  virtual void GameDataLoad();
  virtual void GameInitialize();
  virtual void GameStart();
  virtual void GameOver();

  // Plays a clip on the manager's own source, cutting off what it still played.
  virtual void PlayThisSoundEffect(std::shared_ptr<const engine::AudioClip> audioClip);
  virtual void SaveGame();
  virtual void PauseGamePlay();
  // Returns the state saved by the last pause (NONE without one); the argument is ignored.
  virtual GameState UnPauseGame(GameState requested);
  virtual void DistributeMoxManager();

  // A behaviour that was just enabled announces itself (raises OnAddMoxBehaviour) through this,
  // so that an enabled manager can answer it alone when every other enabled behaviour holds
  // the manager's current self, record and state already.
  static void AnnounceNewBehaviour(MoxBehaviour& newcomer);

  // ---- Level numbers ----
  // currentLevelNumber mod TOTAL_GAME_LEVELS: the position in the cycle of five.
  std::int32_t GetModedLevelNumber() const;
  // The build index of the level scene to play. With no level scene in the build it logs an
  // error and returns 0, the boot scene.
  std::int32_t GetValidLevelIndex() const;
  // currentLevelNumber div TOTAL_GAME_LEVELS: completed cycles of five.
  std::int32_t GetLevelMultiplayer() const;

  // The arithmetic behind the three above, for a level number L and a build of sceneCount
  // scenes (boot scene first); divisions truncate toward zero.
  static std::int32_t ModedLevelNumber(std::int32_t levelNumber);
  static std::int32_t LevelMultiplayer(std::int32_t levelNumber);
  // 0 when the build has no level scene (fewer than two scenes).
  static std::int32_t ValidLevelIndex(std::int32_t levelNumber, std::int32_t sceneCount);

  // The manager's own sound-effect source, made at creation.
  engine::AudioSource* runtimeSource() const;

 protected:
  // Takes the toolbox and adds the sound-effect source.
  void OnCreate() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  void AddMoxBehaviour();
  // Raises OnSelfDistributionAction and notes what every enabled behaviour now holds.
  void DistributeToAll();
  engine::Routine ChangeState(GameState requested);
  void RunStep(GameState& applied);

  GameState previousState = GameState::NONE;
  engine::Ref<engine::AudioSource> runtimeAudioSource;

  // The behaviour announcing itself now; null for a raise by anything else.
  static inline MoxBehaviour* announcing_ = nullptr;
  // What the last distribution to everyone handed out: while the manager, its record and its
  // state are still these, a newcomer's answer is its own.
  static inline engine::Ref<MoxManager> distributedToAll_;
  static inline std::shared_ptr<GameplayData> recordToAll_;
  static inline GameState stateToAll_ = GameState::NONE;
};

template <class T>
void MoxManager::Describe(engine::TypeBuilder<T>& t) {
  t.template Field<&MoxManager::gameOverEffect>("gameOverEffect")
      .template Field<&MoxManager::gameStartingUI>("gameStartingUI")
      .template Field<&MoxManager::gamePlayUI>("gamePlayUI")
      .template Field<&MoxManager::gameSuccessUI>("gameSuccessUI")
      .template Field<&MoxManager::gameFaildUI>("gameFaildUI")
      .template Field<&MoxManager::gameCustomUI>("gameCustomUI")
      .template Field<&MoxManager::levelText>("levelText")
      .template Field<&MoxManager::gameWinAudioClip>("gameWinAudioClip")
      .template Field<&MoxManager::gameLoseFailAudioClip>("gameLoseFailAudioClip")
      .template Field<&MoxManager::debugModeOn>("debugModeOn")
      .template Method<&MoxManager::NextLevel>("NextLevel")
      .template Method<&MoxManager::ReloadLevel>("ReloadLevel")
      .template Method<&MoxManager::DistributeMoxManager>("DistributeMoxManager");
}
