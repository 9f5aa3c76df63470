#include "engine/render/particle_simulation.h"

#include <algorithm>
#include <cmath>

namespace engine {
namespace {

constexpr struct {
  const char* name;
  ParticleKind kind;
} KINDS[] = {{"flame", ParticleKind::Flame}, {"explosion", ParticleKind::Explosion}, {"burst", ParticleKind::Burst}, {"steam", ParticleKind::Steam}};

constexpr Color WHITE_HOT{1.0f, 0.97f, 0.8f, 1.0f};
constexpr float GRAVITY = 9.81f;

Color Scaled(Color c, float s) { return {c.r * s, c.g * s, c.b * s, c.a}; }

Color WithAlpha(Color c, float a) { return {c.r, c.g, c.b, a}; }

// The colour turned around the colour wheel (and a little lighter or darker), so confetti is
// festive in the effect's colour family rather than all one tone.
Color Shade(Color c, float variation) {
  const float angle = (variation - 0.5f) * 1.6f;  // about +-45 degrees of hue
  const float cosA = std::cos(angle), sinA = std::sin(angle);
  constexpr float THIRD = 1.0f / 3.0f;
  const float root = std::sqrt(THIRD);
  // These three weights form a rotation about the grey axis. They add up to 1, so a grey keeps
  // equal channels and just the light factor changes it.
  const float a = cosA + (1.0f - cosA) * THIRD;
  const float b = THIRD * (1.0f - cosA) - root * sinA;
  const float d = THIRD * (1.0f - cosA) + root * sinA;
  const float light = 0.85f + 0.3f * variation;
  auto channel = [light](float v) { return Clamp01(v * light); };
  return {channel(c.r * a + c.g * b + c.b * d), channel(c.r * d + c.g * a + c.b * b),
          channel(c.r * b + c.g * d + c.b * a), c.a};
}

}  // namespace

std::optional<ParticleKind> ParticleKindFromName(std::string_view name) {
  for (const auto& entry : KINDS) {
    if (name == entry.name) return entry.kind;
  }
  return std::nullopt;
}

std::string ParticleKindNames() {
  std::string names;
  for (const auto& entry : KINDS) {
    if (!names.empty()) names += ", ";
    names += entry.name;
  }
  return names;
}

ParticleBlend BlendOf(ParticleKind kind) {
  return kind == ParticleKind::Burst || kind == ParticleKind::Steam ? ParticleBlend::Alpha : ParticleBlend::Additive;
}

namespace {

// Buffers of effects that have no particle left, kept with their capacity for the next effect
// that emits. Effects run on the thread of their world, so each thread has its own pool.
// Bounded so that a scene that once had many effects playing does not keep their memory.
constexpr std::size_t POOLED_BUFFERS = 32;
// A first buffer big enough for most effects (a burst of a few dozen, a flame's stream).
constexpr std::size_t FIRST_CAPACITY = 64;

std::vector<std::vector<Particle>>& Pool() {
  thread_local std::vector<std::vector<Particle>> pool;
  return pool;
}

}  // namespace

ParticleSimulation::~ParticleSimulation() {
  particles_.clear();
  ReleaseIfEmpty();
}

void ParticleSimulation::Acquire() {
  if (particles_.capacity() != 0) return;
  auto& pool = Pool();
  if (!pool.empty()) {
    particles_.swap(pool.back());
    pool.pop_back();
  } else {
    particles_.reserve(FIRST_CAPACITY);
  }
}

void ParticleSimulation::ReleaseIfEmpty() {
  if (!particles_.empty() || particles_.capacity() == 0) return;
  auto& pool = Pool();
  if (pool.size() < POOLED_BUFFERS) {
    pool.push_back(std::move(particles_));
  }
  particles_ = {};  // moved-from or dropped: no storage either way
}

void ParticleSimulation::Clear() {
  particles_.clear();
  emitDebt_ = 0;
  ReleaseIfEmpty();
}

float ParticleSimulation::NextRandom() {
  // xorshift64*: small, fast and good enough for how particles scatter.
  randomState_ ^= randomState_ >> 12;
  randomState_ ^= randomState_ << 25;
  randomState_ ^= randomState_ >> 27;
  // 24 bits fit a float exactly, so the result runs from 0 up to but not including 1. The seed is
  // not zero, which matters because xorshift would stay at zero for good.
  const std::uint64_t bits = (randomState_ * 0x2545F4914F6CDD1DULL) >> 40;  // 24 bits
  return static_cast<float>(bits) / static_cast<float>(1u << 24);
}

Vec3 ParticleSimulation::RandomDirection() {
  // An even height z and an even angle around the axis give directions spread evenly over the
  // sphere; three random components would crowd toward the corners of a cube.
  const float z = NextRandom() * 2.0f - 1.0f;
  const float angle = NextRandom() * 2.0f * PI;
  const float r = std::sqrt(std::max(0.0f, 1.0f - z * z));
  return {r * std::cos(angle), r * std::sin(angle), z};
}

bool ParticleSimulation::Emit(const Emitter& emitter, Vec3 origin) {
  if (particles_.size() >= static_cast<std::size_t>(MAX_PARTICLES)) return false;
  Acquire();
  const float s = emitter.scale;
  Particle p;
  p.variation = NextRandom();
  p.lifetime = std::max(0.01f, emitter.lifetime * (0.6f + 0.4f * NextRandom()));
  switch (emitter.kind) {
    case ParticleKind::Flame: {
      const float angle = NextRandom() * 2.0f * PI;
      const float radius = 0.08f * s * std::sqrt(NextRandom());
      p.position = origin + Vec3{std::cos(angle) * radius, 0.0f, std::sin(angle) * radius};
      p.velocity = Vec3{(NextRandom() - 0.5f) * 0.4f, 0.8f + 0.6f * NextRandom(), (NextRandom() - 0.5f) * 0.4f} * s;
      break;
    }
    case ParticleKind::Explosion: {
      // Things explode on the ground: the blast goes up and out, not into the floor.
      Vec3 direction = RandomDirection();
      direction.y = std::fabs(direction.y);
      p.position = origin + direction * (0.1f * s * NextRandom());
      p.velocity = direction * ((2.0f + 3.0f * NextRandom()) * s);
      break;
    }
    case ParticleKind::Steam: {
      const float angle = NextRandom() * 2.0f * PI;
      const float radius = 0.25f * s * std::sqrt(NextRandom());
      p.position = origin + Vec3{std::cos(angle) * radius, 0.0f, std::sin(angle) * radius};
      p.velocity = Vec3{(NextRandom() - 0.5f) * 0.3f, 0.5f + 0.4f * NextRandom(), (NextRandom() - 0.5f) * 0.3f} * s;
      p.rotation = NextRandom() * 2.0f * PI;
      break;
    }
    case ParticleKind::Burst: {
      Vec3 direction = RandomDirection();
      direction.y = std::fabs(direction.y) + 0.6f;  // mostly upward
      p.position = origin;
      p.velocity = direction.Normalized() * ((3.0f + 3.0f * NextRandom()) * s);
      p.rotation = NextRandom() * 2.0f * PI;
      break;
    }
  }
  Age(p, emitter, 0.0f);
  particles_.push_back(p);
  return true;
}

void ParticleSimulation::Burst(const Emitter& emitter, Vec3 origin) {
  const int count = std::clamp(static_cast<int>(std::lround(emitter.rate)), 1, MAX_PARTICLES);
  Acquire();
  particles_.reserve(std::min(particles_.size() + static_cast<std::size_t>(count), std::size_t{MAX_PARTICLES}));
  for (int i = 0; i < count; ++i) Emit(emitter, origin);
}

void ParticleSimulation::Age(Particle& p, const Emitter& emitter, float seconds) const {
  p.age += seconds;
  const float t = Clamp01(p.age / p.lifetime);
  const float s = emitter.scale;
  switch (emitter.kind) {
    case ParticleKind::Flame: {
      // Buoyant: it speeds up as it rises and narrows toward the tip.
      p.velocity.y += 1.5f * s * seconds;
      // Exponential damping slows by the same factor in one long step as in two half steps,
      // whatever the frame rate.
      p.velocity.x *= std::exp(-2.0f * seconds);
      p.velocity.z *= std::exp(-2.0f * seconds);
      p.position += p.velocity * seconds;
      // Born small at the wick so the base stays narrow, fullest low in the body.
      const float grown = t < 0.2f ? Lerp(0.12f, 0.26f, t / 0.2f) : Lerp(0.26f, 0.05f, (t - 0.2f) / 0.8f);
      p.size = grown * s * (0.8f + 0.4f * p.variation);
      // White-hot at the wick, the effect's colour in the body, dull red at the tips.
      const Color body = t < 0.25f ? Lerp(WHITE_HOT, emitter.color, t / 0.25f)
                                   : Lerp(emitter.color, Color{0.55f, 0.1f, 0.03f, 1}, (t - 0.25f) / 0.75f);
      const float fadeIn = std::min(1.0f, t / 0.08f);
      p.color = WithAlpha(body, emitter.color.a * 0.55f * fadeIn * std::pow(1.0f - t, 1.2f));
      break;
    }
    case ParticleKind::Explosion: {
      p.velocity *= std::exp(-3.5f * seconds);
      p.velocity.y += 0.8f * s * seconds;  // hot gas rises
      p.position += p.velocity * seconds;
      p.size = Lerp(0.3f, 1.0f, std::sqrt(t)) * s * (0.7f + 0.6f * p.variation);
      const Color body = t < 0.12f ? Lerp(WHITE_HOT, emitter.color, t / 0.12f)
                                   : Lerp(emitter.color, Scaled(emitter.color, 0.2f), (t - 0.12f) / 0.88f);
      p.color = WithAlpha(body, emitter.color.a * 0.5f * (1.0f - t) * (1.0f - t));
      break;
    }
    case ParticleKind::Steam: {
      // Soft puffs that drift up, swell and thin out: wisps, not flakes.
      p.velocity.y += 0.2f * s * seconds;
      p.velocity.x *= std::exp(-1.0f * seconds);
      p.velocity.z *= std::exp(-1.0f * seconds);
      p.position += p.velocity * seconds;
      p.rotation += (p.variation - 0.5f) * 1.5f * seconds;
      p.size = Lerp(0.2f, 0.75f, std::sqrt(t)) * s * (0.8f + 0.4f * p.variation);
      const float fadeIn = std::min(1.0f, t / 0.2f);
      p.color = WithAlpha(emitter.color, emitter.color.a * 0.45f * fadeIn * (1.0f - t));
      break;
    }
    case ParticleKind::Burst: {
      p.velocity.y -= GRAVITY * 0.6f * s * seconds;
      p.velocity *= std::exp(-1.0f * seconds);
      p.position += p.velocity * seconds;
      p.rotation += (p.variation - 0.5f) * 12.0f * seconds;
      p.size = 0.16f * s * (0.7f + 0.6f * p.variation);
      // Fully opaque for the first 70% of life, then linear: t = 0.85 gives half.
      const float fade = t < 0.7f ? 1.0f : 1.0f - (t - 0.7f) / 0.3f;
      p.color = WithAlpha(Shade(emitter.color, p.variation), emitter.color.a * fade);
      break;
    }
  }
}

void ParticleSimulation::Advance(float seconds, const Emitter& emitter, Vec3 origin, bool emitting) {
  if (!(seconds >= 0.0f) || !std::isfinite(seconds)) seconds = 0.0f;
  for (Particle& p : particles_) Age(p, emitter, seconds);
  std::erase_if(particles_, [](const Particle& p) { return p.age >= p.lifetime; });
  if (!emitting || !IsContinuous(emitter.kind)) {
    emitDebt_ = 0;
    ReleaseIfEmpty();
    return;
  }
  emitDebt_ += std::max(0.0f, emitter.rate) * seconds;
  const int due = static_cast<int>(std::min(emitDebt_, static_cast<float>(MAX_PARTICLES)));
  emitDebt_ -= static_cast<float>(due);
  for (int i = 0; i < due; ++i) {
    if (!Emit(emitter, origin)) break;
    // Spread this frame's births over the frame so a fast emitter makes a stream, not clumps.
    Particle& born = particles_.back();
    const float head = seconds * (static_cast<float>(i) + NextRandom()) / static_cast<float>(std::max(due, 1));
    Age(born, emitter, head);
  }
}

}  // namespace engine
