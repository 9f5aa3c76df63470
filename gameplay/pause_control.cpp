#include "gameplay/pause_control.h"

#include "engine/world.h"
#include "framework/mox_manager.h"
#include "gameplay/scene_reference.h"

void PauseControl::Describe(engine::TypeBuilder<PauseControl>& t) {
  t.Field<&PauseControl::pausedScreen>("pausedScreen")
      .Method<&PauseControl::Pause>("Pause")
      .Method<&PauseControl::Resume>("Resume");
}

void PauseControl::OnCreate() {
  MoxBehaviour::OnCreate();
  if (!pausedScreen) gameplay_detail::ReportMissing(*this, "PauseControl", "OnCreate", "pausedScreen", "object");
}

void PauseControl::Pause() {
  if (paused_ || gameState != GameState::GAME_PLAY_STARTED || !gameManager) return;
  paused_ = true;
  engine::Time& time = world().time();
  heldTimeScale_ = time.timeScale();
  time.SetTimeScale(0);
  gameManager->ChangeGameState(GameState::GAME_PLAY_PAUSED);
  ShowPausedScreen(true);
}

void PauseControl::Resume() {
  // The clock comes back with the play state (OnChangeGameState), so nothing moves on the frame
  // between the tap and the state's return.
  if (paused_ && gameState == GameState::GAME_PLAY_PAUSED && gameManager) {
    gameManager->ChangeGameState(GameState::GAME_PLAY_UNPAUSED);
  }
}

void PauseControl::OnChangeGameState(GameState newState) {
  MoxBehaviour::OnChangeGameState(newState);
  // Back in play, or play ended on the very frame of the pause (a hit already under way):
  // either way the pause is over.
  if (paused_ && newState != GameState::GAME_PLAY_PAUSED) Release();
}

void PauseControl::OnApplicationPause(bool paused) {
  // Coming back changes nothing: the paused screen waits for the player's tap.
  if (paused) Pause();
}

void PauseControl::OnDisable() {
  // A scene that unloads while paused must not leave the next one with a stopped clock.
  if (paused_) Release();
  MoxBehaviour::OnDisable();
}

void PauseControl::Release() {
  paused_ = false;
  world().time().SetTimeScale(heldTimeScale_);
  ShowPausedScreen(false);
}

void PauseControl::ShowPausedScreen(bool shown) {
  if (engine::Object* screen = pausedScreen.get()) screen->SetActive(shown);
}

ENGINE_REGISTER_COMPONENT(PauseControl);
