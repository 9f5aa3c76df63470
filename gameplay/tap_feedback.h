#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/animation/animator.h"
#include "engine/audio/audio_source.h"
#include "engine/audio/audio_clip.h"
#include "engine/object.h"
#include "engine/ref.h"
#include "engine/render/particle_effect.h"
#include "engine/type_registry.h"
#include "framework/mox_behaviour.h"
#include "gameplay/finishing_manager.h"

// Answers every tap of the chef scene while the finishing sequence counts them: a puff of
// spice over the bowl, the bar pulsing, a tick rising from the bar and a tick sound; and gives
// each new bottle its own sound, a step higher each time.
class TapFeedback : public MoxBehaviour {
 public:
  static constexpr float PULSE_SCALE = 1.12f;
  static constexpr float PULSE_TIME = 0.06f;

  // Scene data; any may be empty.
  engine::Ref<FinishingManager> finishing;
  engine::Ref<engine::ParticleEffect> puff;
  engine::Ref<engine::Object> bar;
  // Risers take turns: each tap sets "Rise" on the next.
  std::vector<engine::Ref<engine::Animator>> ticks;
  engine::Ref<engine::AudioSource> tapSource;
  engine::Ref<engine::AudioSource> bottleSource;
  // One per bottle, in order; later bottles reuse the last.
  std::vector<std::shared_ptr<const engine::AudioClip>> bottleClips;

  static void Describe(engine::TypeBuilder<TapFeedback>& t);

  void OnTapStart(engine::Vec3 tapOnWorldSpace) override;

 protected:
  void OnCreate() override;
  void OnFrame() override;

 private:
  std::int32_t bottlesHeard_ = 0;
  std::size_t nextTick_ = 0;
};
