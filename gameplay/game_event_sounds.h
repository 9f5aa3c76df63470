#pragma once

#include <memory>

#include "engine/audio/audio_source.h"
#include "engine/audio/audio_clip.h"
#include "engine/ref.h"
#include "engine/type_registry.h"
#include "framework/mox_behaviour.h"

// The sounds of the run's own moments, on a source of their own so that they never cut off
// the manager's effects: the start of play and the finish line.
class GameEventSounds : public MoxBehaviour {
 public:
  // Scene data.
  engine::Ref<engine::AudioSource> source;
  std::shared_ptr<const engine::AudioClip> startClip;
  std::shared_ptr<const engine::AudioClip> finishClip;

  static void Describe(engine::TypeBuilder<GameEventSounds>& t);

  void OnGameStart() override;
  void OnCompleteTask() override;

 private:
  void Play(const std::shared_ptr<const engine::AudioClip>& clip);
};
