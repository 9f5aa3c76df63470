/*
 * Drives a particle simulation from a component's life cycle. Play and Stop only set flags;
 * OnFrame acts on them, ageing the particles and emitting new ones. The emitter is rebuilt from
 * the public fields each frame, so changes to colour, rate or lifetime show at once, while a new
 * kind waits for the next Play.
 */
#include "engine/render/particle_effect.h"

#include <algorithm>
#include <cmath>

#include "engine/log.h"
#include "engine/node.h"
#include "engine/world.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(ParticleEffect);

void ParticleEffect::Describe(TypeBuilder<ParticleEffect>& t) {
  t.Field<&ParticleEffect::kind>("kind")
      .Field<&ParticleEffect::color>("color")
      .Field<&ParticleEffect::rate>("rate")
      .Field<&ParticleEffect::lifetime>("lifetime")
      .Field<&ParticleEffect::playOnCreation>("playOnCreation")
      .Method<&ParticleEffect::Play>("Play")
      .Method<&ParticleEffect::Stop>("Stop");
}

void ParticleEffect::ResolveKind() {
  if (kind == resolvedName_) return;
  // Remembered before the lookup, so an unknown name is logged once and not again on each Play.
  resolvedName_ = kind;
  if (std::optional<ParticleKind> found = ParticleKindFromName(kind)) {
    resolvedKind_ = *found;
    return;
  }
  resolvedKind_ = ParticleKind::Burst;
  Log::Error("ParticleEffect on \"" + object().name() + "\": kind \"" + kind + "\" is not one of " +
             ParticleKindNames() + "; it plays as a burst");
}

void ParticleEffect::Play() {
  ResolveKind();
  // OnFrame puts an idle effect to sleep, so without this the flags set below would go unseen.
  Wake();
  playing_ = true;
  burstPending_ = !IsContinuous(resolvedKind_);
  ++playCount_;
}

void ParticleEffect::Stop() {
  playing_ = false;
  burstPending_ = false;
}

void ParticleEffect::OnEnable() {
  if (playOnCreation) Play();
}

void ParticleEffect::OnDisable() {
  // Stop alone would leave the live particles in place; Clear drops them too.
  Stop();
  simulation_.Clear();
}

void ParticleEffect::OnFrame() {
  // A stopped effect with no particle left has nothing to move (what Advance would do here:
  // drop the emission debt). Most effects in a level wait like this, out of the frame pass.
  if (!playing_ && !burstPending_ && simulation_.empty()) {
    simulation_.Clear();
    Sleep();  // until the next Play
    return;
  }
  const Vec3 scale = node().lossyScale();
  ParticleSimulation::Emitter emitter;
  emitter.kind = resolvedKind_;
  emitter.color = color;
  emitter.rate = rate;
  emitter.lifetime = lifetime;
  // Mean of the absolute axis scales, so mirroring cancels nothing: (1, 2, -3) gives 2.
  emitter.scale = (std::fabs(scale.x) + std::fabs(scale.y) + std::fabs(scale.z)) / 3.0f;
  const Vec3 origin = node().position();
  emittedFrom_ = origin;
  simulation_.Advance(world().time().deltaTime(), emitter, origin, playing_);
  // After Advance, so the burst's new particles are not aged by a frame that passed before they
  // existed.
  if (burstPending_) {
    burstPending_ = false;
    simulation_.Burst(emitter, origin);
  }
}

}  // namespace engine
