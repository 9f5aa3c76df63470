#include "engine/render/particle_effect.h"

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

void ParticleEffect::Play() {
  playing_ = true;
  ++playCount_;
}

void ParticleEffect::Stop() { playing_ = false; }

void ParticleEffect::OnEnable() {
  if (playOnCreation) Play();
}

void ParticleEffect::OnDisable() { Stop(); }

}  // namespace engine
