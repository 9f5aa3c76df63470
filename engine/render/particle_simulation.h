#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math.h"

namespace engine {

// How the particles of an effect look and move.
//   Flame:     emits `rate` particles a second while playing; they rise, shrink and cool
//              from a white-hot core through the effect's colour to a dark red.
//   Explosion: emits `rate` particles at once when played; they fly outward, slow down,
//              swell and fade.
//   Burst:     emits `rate` particles at once when played; confetti thrown up and falling.
//   Steam:     emits `rate` particles a second while playing; soft puffs that drift up,
//              swell and thin out.
enum class ParticleKind { Flame, Explosion, Burst, Steam };

// Kinds that emit for as long as they play, rather than all at once.
constexpr bool IsContinuous(ParticleKind kind) { return kind == ParticleKind::Flame || kind == ParticleKind::Steam; }

// Flames and explosions glow (they add light to what lies behind); confetti and steam cover it.
enum class ParticleBlend { Additive, Alpha };

struct Particle {
  Vec3 position;  // world space
  Vec3 velocity;
  float age = 0;
  float lifetime = 1;
  float size = 0.1f;  // edge of the camera-facing square, world units
  float rotation = 0;  // of the square in the view plane, radians
  float variation = 0;  // 0..1, fixed at birth: each particle's own shade and size
  Color color;
};

// "flame", "explosion", "burst"; nothing for another name.
std::optional<ParticleKind> ParticleKindFromName(std::string_view name);
// The accepted names, for messages.
std::string ParticleKindNames();
ParticleBlend BlendOf(ParticleKind kind);

// The particles of one effect on the CPU: born at an origin, moved on by time, dropped when
// their lifetime is over. An effect holds no storage until it first emits: most effects (a
// pickup's steam, blast and sparks) never play, or play once in a level. Storage is taken from
// a pool on the first emission and handed back when the last particle is gone, so a level's
// frames reuse a few buffers instead of every effect keeping its own.
class ParticleSimulation {
 public:
  static constexpr int MAX_PARTICLES = 512;

  struct Emitter {
    ParticleKind kind = ParticleKind::Burst;
    Color color = Color::White();
    float rate = 10;      // per second (flame) or per play (explosion, burst)
    float lifetime = 1;   // seconds
    float scale = 1;      // world size of the effect's node
  };

  ParticleSimulation() = default;
  ~ParticleSimulation();
  ParticleSimulation(const ParticleSimulation&) = delete;
  ParticleSimulation& operator=(const ParticleSimulation&) = delete;

  // Moves every particle on by `seconds` and lets a continuous emitter emit at `origin`.
  void Advance(float seconds, const Emitter& emitter, Vec3 origin, bool emitting);
  // Emits a one-shot effect's particles at once.
  void Burst(const Emitter& emitter, Vec3 origin);
  void Clear();

  std::span<const Particle> particles() const { return particles_; }
  bool empty() const { return particles_.empty(); }
  // The particles the storage holds now without growing; 0 while the effect has none.
  std::size_t capacity() const { return particles_.capacity(); }

 private:
  // False when the effect is full.
  bool Emit(const Emitter& emitter, Vec3 origin);
  // Takes a pooled buffer before the first particle; gives it back once none is left.
  void Acquire();
  void ReleaseIfEmpty();
  void Age(Particle& particle, const Emitter& emitter, float seconds) const;
  float NextRandom();  // 0..1
  Vec3 RandomDirection();

  std::vector<Particle> particles_;
  float emitDebt_ = 0;  // fractions of a particle carried from frame to frame
  // Its own generator: effects never change the game's random sequence.
  std::uint64_t randomState_ = 0x9e3779b97f4a7c15ULL;
};

}  // namespace engine
