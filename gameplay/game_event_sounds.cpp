/*
 * Plays one clip when play starts and another when the task is completed, each after the base step
 * has run; without a source or a clip the moment passes silently.
 */
#include "gameplay/game_event_sounds.h"

void GameEventSounds::Describe(engine::TypeBuilder<GameEventSounds>& t) {
  t.Field<&GameEventSounds::source>("source")
      .Field<&GameEventSounds::startClip>("startClip")
      .Field<&GameEventSounds::finishClip>("finishClip");
}

void GameEventSounds::OnGameStart() {
  MoxBehaviour::OnGameStart();
  Play(startClip);
}

void GameEventSounds::OnCompleteTask() {
  MoxBehaviour::OnCompleteTask();
  Play(finishClip);
}

void GameEventSounds::Play(const std::shared_ptr<const engine::AudioClip>& clip) {
  engine::AudioSource* out = source.get();
  if (out == nullptr || !clip) return;
  out->SetClip(clip);
  out->Play();
}
