#pragma once

#include "engine/object.h"
#include "engine/ref.h"
#include "engine/type_registry.h"
#include "framework/mox_behaviour.h"

// Pause and resume of play. The play screen's pause button, and the game going to the
// background (another app, a hidden page, a window without focus), stop play and show the
// paused screen; only a tap on it resumes, so a player coming back is never thrown into a run
// already moving. Play stops through the manager's pause state and a time scale of 0, which
// also holds every animation, routine and effect of the level where it was.
class PauseControl : public MoxBehaviour {
 public:
  // Scene data: the paused screen, shown while paused. A tap on it calls Resume.
  engine::Ref<engine::Object> pausedScreen;

  static void Describe(engine::TypeBuilder<PauseControl>& t);

  // Pauses play; nothing outside play (the start screen, the chef, the end screens) pauses.
  void Pause();
  // Goes back to play where it stopped.
  void Resume();
  bool paused() const { return paused_; }

  void OnChangeGameState(GameState newState) override;

 protected:
  void OnCreate() override;
  void OnApplicationPause(bool paused) override;
  void OnDisable() override;

 private:
  void ShowPausedScreen(bool shown);
  // Gives the clock back and takes the paused screen down.
  void Release();

  bool paused_ = false;
  float heldTimeScale_ = 1;
};
