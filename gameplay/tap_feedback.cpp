/*
 * Plays the tap effects while the finishing sequence reports tapping, and polls that sequence
 * every frame for newly used bottles. Each effect checks its own reference, so an empty one
 * silences only itself. Two counters live between calls: one picks the next tick, the other holds
 * the highest bottle count already handled.
 */
#include "gameplay/tap_feedback.h"

#include <algorithm>

#include "engine/node.h"
#include "engine/tween/tween_system.h"
#include "engine/world.h"

namespace {
constexpr const char* RISE = "Rise";
}

void TapFeedback::Describe(engine::TypeBuilder<TapFeedback>& t) {
  t.Field<&TapFeedback::finishing>("finishing")
      .Field<&TapFeedback::puff>("puff")
      .Field<&TapFeedback::bar>("bar")
      .Field<&TapFeedback::ticks>("ticks")
      .Field<&TapFeedback::tapSource>("tapSource")
      .Field<&TapFeedback::bottleSource>("bottleSource")
      .Field<&TapFeedback::bottleClips>("bottleClips");
}

void TapFeedback::OnCreate() {
  MoxBehaviour::OnCreate();
  Registar_For_Input_Callback();
}

void TapFeedback::OnTapStart(engine::Vec3 tapOnWorldSpace) {
  MoxBehaviour::OnTapStart(tapOnWorldSpace);
  const FinishingManager* sequence = finishing.get();
  if (sequence == nullptr || !sequence->isTapping()) return;
  if (engine::ParticleEffect* effect = puff.get()) effect->Play();
  if (engine::AudioSource* source = tapSource.get()) source->Play();
  if (!ticks.empty()) {
    // With three ticks, four taps use 0, 1, 2 and 0 again; an empty entry still takes its turn.
    if (engine::Animator* tick = ticks[nextTick_ % ticks.size()].get()) tick->SetTrigger(RISE);
    ++nextTick_;
  }
  if (engine::Object* pulsed = bar.get()) {
    engine::TweenSystem& tweens = world().tweens();
    // A tap during a pulse starts again from normal size, so quick taps do not build on a
    // half-grown bar.
    pulsed->node().SetLocalScale({1, 1, 1});
    // The return half runs later, when the bar may be gone, so it holds a reference to check
    // rather than a pointer.
    tweens.ScaleTo(pulsed->node(), {PULSE_SCALE, PULSE_SCALE, 1}, PULSE_TIME, engine::Ease::Linear,
                   [&tweens, back = engine::Ref<engine::Object>(pulsed)] {
                     if (engine::Object* settled = back.get()) tweens.ScaleTo(settled->node(), {1, 1, 1}, PULSE_TIME);
                   });
  }
}

void TapFeedback::OnFrame() {
  const FinishingManager* sequence = finishing.get();
  if (sequence == nullptr) return;
  const std::int32_t bottles = sequence->spicesUsed();
  if (bottles <= bottlesHeard_) return;
  // Noted before the source is checked, so a bottle that could not sound is not played late.
  bottlesHeard_ = bottles;
  engine::AudioSource* source = bottleSource.get();
  if (source == nullptr || bottleClips.empty()) return;
  // The count is at least 1 here, so the index never goes below zero; with three clips, bottle 5
  // gives min(4, 2) = 2.
  const auto index = std::min(static_cast<std::size_t>(bottles - 1), bottleClips.size() - 1);
  source->SetClip(bottleClips[index]);
  source->Play();
}
