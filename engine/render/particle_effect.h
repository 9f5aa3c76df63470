#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "engine/component.h"
#include "engine/math.h"
#include "engine/render/particle_simulation.h"
#include "engine/type_registry.h"

namespace engine {

// An effect of many small particles at its node: "flame", "explosion" or "burst" (see
// ParticleKind). The effect simulates its particles every frame in game time, headless too,
// so a renderer only draws what particles() holds.
//
// Fields: "kind", "color", "rate" (particles per second for a flame, particles per play for
// an explosion or a burst), "lifetime" (seconds each particle lives), "playOnCreation"
// (default true: plays whenever it is enabled, its creation included).
class ParticleEffect : public Component {
 public:
  std::string kind = "burst";
  Color color = Color::White();
  float rate = 10.0f;
  float lifetime = 1.0f;
  bool playOnCreation = true;

  // Starts emitting (a one-shot kind emits all its particles at the next frame); playing
  // again restarts the effect.
  void Play();
  // Stops emitting; particles already out live their lifetime.
  void Stop();
  bool isPlaying() const { return playing_; }
  // Grows with every Play, so a renderer sees a restart even between two of its frames.
  std::uint32_t playCount() const { return playCount_; }

  // The kind "kind" names; a burst for a name that is none (reported once in the log).
  ParticleKind resolvedKind() const { return resolvedKind_; }
  ParticleBlend blend() const { return BlendOf(resolvedKind_); }
  // The live particles, in world space.
  std::span<const Particle> particles() const { return simulation_.particles(); }
  // Where the node was when they last moved. A flame or steam stream belongs to its source: a
  // renderer that draws the node elsewhere (between physics steps) draws the stream shifted
  // with it.
  Vec3 emittedFrom() const { return emittedFrom_; }

  static void Describe(TypeBuilder<ParticleEffect>& t);

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void OnFrame() override;

 private:
  void ResolveKind();

  bool playing_ = false;
  bool burstPending_ = false;
  std::uint32_t playCount_ = 0;
  ParticleKind resolvedKind_ = ParticleKind::Burst;
  std::string resolvedName_;
  ParticleSimulation simulation_;
  Vec3 emittedFrom_;
};

}  // namespace engine
