/*
 * Exercises particles at two levels: the bare simulation, stepped by hand with an emitter and a
 * time step, and the component that drives one inside a running World. Continuous kinds emit while
 * they advance, and one-shot kinds emit their whole count in a single burst. The component tests
 * go through World::Frame, so they also cover game time, the object's active state and leaving the
 * frame pass when there is nothing to do. Counts follow from rate, frame time and lifetime, so
 * changing one of these numbers usually means working the others out again.
 */
#include "engine/render/particle_simulation.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine/log.h"
#include "engine/render/particle_effect.h"
#include "engine/world.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

constexpr float FRAME = 1.0f / 60.0f;

// Kind, rate and lifetime are set and the other emitter fields keep their defaults. For one-shot
// kinds the rate is a particle count, not a number per second.
ParticleSimulation::Emitter Emitter(ParticleKind kind, float rate = 60, float lifetime = 0.5f) {
  ParticleSimulation::Emitter e;
  e.kind = kind;
  e.rate = rate;
  e.lifetime = lifetime;
  return e;
}

TEST(ParticleKind, NamesResolveAndOthersAreRefused) {
  EXPECT_EQ(ParticleKindFromName("flame"), ParticleKind::Flame);
  EXPECT_EQ(ParticleKindFromName("explosion"), ParticleKind::Explosion);
  EXPECT_EQ(ParticleKindFromName("burst"), ParticleKind::Burst);
  EXPECT_EQ(ParticleKindFromName("steam"), ParticleKind::Steam);
  // Names are case-sensitive.
  EXPECT_FALSE(ParticleKindFromName("Flame").has_value());
  EXPECT_EQ(ParticleKindNames(), "flame, explosion, burst, steam");
  EXPECT_EQ(BlendOf(ParticleKind::Flame), ParticleBlend::Additive);
  EXPECT_EQ(BlendOf(ParticleKind::Steam), ParticleBlend::Alpha);
  EXPECT_EQ(BlendOf(ParticleKind::Burst), ParticleBlend::Alpha);
}

TEST(ParticleSimulation, FlameAndSteamEmitAtTheirRateRiseAndDieOutAfterStopping) {
  for (ParticleKind kind : {ParticleKind::Flame, ParticleKind::Steam}) {
    SCOPED_TRACE(static_cast<int>(kind));
    ParticleSimulation sim;
    const auto flame = Emitter(kind, 60, 0.5f);
    const Vec3 origin{1, 2, 3};
    for (int i = 0; i < 15; ++i) sim.Advance(FRAME, flame, origin, true);  // a quarter second
    // 15 frames of 1/60 s at 60 per second make 15 particles; the margin of one allows for
    // rounding in the summed fractions.
    EXPECT_NEAR(static_cast<float>(sim.particles().size()), 15.0f, 1.0f);
    float highest = 0;
    for (const Particle& p : sim.particles()) {
      EXPECT_NEAR(p.position.x, origin.x, 0.5f);
      highest = std::max(highest, p.position.y - origin.y);
    }
    EXPECT_GT(highest, 0.1f) << "flames and steam rise";

    // 31 frames last about 0.517 s, just over the 0.5 s lifetime, so even a particle born on the
    // last emitting frame is gone.
    for (int i = 0; i < 31; ++i) sim.Advance(FRAME, flame, origin, false);  // past the longest life
    EXPECT_TRUE(sim.empty());
  }
}

TEST(ParticleSimulation, OneShotKindsEmitTheirCountAtOnceAndNothingWhileAdvancing) {
  for (ParticleKind kind : {ParticleKind::Explosion, ParticleKind::Burst}) {
    ParticleSimulation sim;
    const auto emitter = Emitter(kind, 40, 1.0f);
    sim.Burst(emitter, {});
    EXPECT_EQ(sim.particles().size(), 40u);
    // Half of the one-second lifetime: some particles may have ended, but not the whole burst.
    // Emitting is switched on here to show that a one-shot kind ignores it.
    sim.Advance(0.5f, emitter, {}, true);
    EXPECT_LE(sim.particles().size(), 40u) << "a one-shot effect does not keep emitting";
    EXPECT_GT(sim.particles().size(), 0u);
    // The burst is now 1.6 s old, past its lifetime of 1 s.
    sim.Advance(1.1f, emitter, {}, true);
    EXPECT_TRUE(sim.empty());
  }
}

TEST(ParticleSimulation, StaysWithinItsCapacityAndSurvivesBadTime) {
  ParticleSimulation sim;
  // A lifetime of 100 s keeps particles from expiring during the test, so the count is set by the
  // cap alone.
  const auto flood = Emitter(ParticleKind::Flame, 1e9f, 100.0f);
  sim.Advance(1.0f, flood, {}, true);
  sim.Burst(Emitter(ParticleKind::Burst, 1e9f), {});
  EXPECT_EQ(sim.particles().size(), static_cast<std::size_t>(ParticleSimulation::MAX_PARTICLES));
  // Neither a NaN nor a negative step may reach the positions: one NaN added to a coordinate would
  // stay there for good.
  sim.Advance(std::numeric_limits<float>::quiet_NaN(), flood, {}, true);
  sim.Advance(-1.0f, flood, {}, true);
  for (const Particle& p : sim.particles()) ASSERT_TRUE(std::isfinite(p.position.y));
}

// Most effects never play: they hold no storage, and one that has finished gives its storage
// back for the next effect that plays.
TEST(ParticleSimulation, HoldsStorageOnlyWhileItHasParticles) {
  ParticleSimulation idle;
  EXPECT_EQ(idle.capacity(), 0u);
  idle.Advance(FRAME, Emitter(ParticleKind::Flame), {}, false);
  EXPECT_EQ(idle.capacity(), 0u) << "advancing without emitting takes no storage";

  ParticleSimulation first;
  const auto burst = Emitter(ParticleKind::Burst, 40, 0.5f);
  first.Burst(burst, {});
  ASSERT_GE(first.capacity(), 40u);
  // Kept just to compare addresses; the storage is given up below, so this pointer must not be
  // read through.
  const Particle* storage = first.particles().data();
  first.Advance(1.0f, burst, {}, false);
  EXPECT_TRUE(first.empty());
  EXPECT_EQ(first.capacity(), 0u) << "a finished effect keeps no storage";

  ParticleSimulation second;
  second.Burst(burst, {});
  EXPECT_EQ(second.particles().data(), storage) << "the next effect reuses the finished one's storage";
  second.Clear();
  EXPECT_EQ(second.capacity(), 0u);
}

class ParticleEffectTest : public ::testing::Test {
 protected:
  // The process id in the folder name keeps test processes running at the same time out of each
  // other's data.
  ParticleEffectTest() : root_(fs::temp_directory_path() / ("ember-particles-" + std::to_string(::getpid()))) {
    WorldSettings settings;
    settings.assetsDir = EMBER_TEST_FIXTURES "/empty";
    settings.dataDir = root_;
    world_ = std::make_unique<World>(settings);
  }
  ~ParticleEffectTest() override {
    // The world goes first, so that nothing in it still uses the data folder when the folder is
    // removed.
    world_.reset();
    fs::remove_all(root_);
  }

  // The kind doubles as the object's name, which is why the unknown-kind message shows "sparkles"
  // twice. A new effect plays by default, so it is stopped before its fields are set, and `play`
  // decides whether it starts again.
  ParticleEffect& Effect(const char* kind, bool play) {
    Object& object = world_->CreateObject(kind);
    object.node().SetPosition({4, 0, -2});
    ParticleEffect& effect = object.AddComponent<ParticleEffect>();
    effect.Stop();
    effect.kind = kind;
    effect.rate = 30;
    if (play) effect.Play();
    return effect;
  }

  fs::path root_;
  std::unique_ptr<World> world_;
};

TEST_F(ParticleEffectTest, SimulatesInGameTimeAtItsNodeAndClearsWhenSwitchedOff) {
  ParticleEffect& flame = Effect("flame", true);
  for (int i = 0; i < 30; ++i) world_->Frame(FRAME);
  ASSERT_FALSE(flame.particles().empty());
  EXPECT_NEAR(flame.particles().front().position.x, 4.0f, 0.5f);
  EXPECT_EQ(flame.blend(), ParticleBlend::Additive);

  world_->time().SetTimeScale(0);
  // A copy, since the next frame may change the particle itself.
  const auto frozen = flame.particles().front().position;
  world_->Frame(FRAME);
  EXPECT_EQ(flame.particles().front().position, frozen) << "paused game time holds the effect";
  world_->time().SetTimeScale(1);

  flame.object().SetActive(false);
  EXPECT_TRUE(flame.particles().empty());
}

TEST_F(ParticleEffectTest, ABurstComesOutOnTheFrameAfterPlayAndEachPlayAddsOne) {
  ParticleEffect& burst = Effect("burst", false);
  world_->Frame(FRAME);
  EXPECT_TRUE(burst.particles().empty());
  burst.Play();
  world_->Frame(FRAME);
  EXPECT_EQ(burst.particles().size(), 30u);
  world_->Frame(FRAME);
  EXPECT_EQ(burst.particles().size(), 30u) << "no more until played again";
  burst.Play();
  world_->Frame(FRAME);
  // The first 30 are still alive, so the second play adds to them instead of replacing them.
  EXPECT_EQ(burst.particles().size(), 60u);
}

TEST_F(ParticleEffectTest, AStoppedEmptyEffectLeavesTheFramePassAndPlayBringsItBack) {
  ParticleEffect& burst = Effect("burst", false);
  ParticleEffect& flame = Effect("flame", true);
  world_->Frame(FRAME);
  world_->Frame(FRAME);
  EXPECT_TRUE(burst.isAsleep());
  EXPECT_FALSE(flame.isAsleep());
  EXPECT_EQ(world_->hookListSize(World::FRAME_HOOK), 1u);
  flame.Stop();
  // Waits for the last particles to die, at most 60 frames or one second; the extra frame after it
  // lets the empty effect go to sleep.
  for (int i = 0; i < 60 && !flame.particles().empty(); ++i) world_->Frame(FRAME);
  world_->Frame(FRAME);
  EXPECT_TRUE(flame.isAsleep()) << "its last particles are gone";
  EXPECT_EQ(world_->hookListSize(World::FRAME_HOOK), 0u);
  burst.Play();
  world_->Frame(FRAME);
  EXPECT_EQ(burst.particles().size(), 30u);
}

TEST_F(ParticleEffectTest, AnUnknownKindIsReportedOnceAndPlaysAsABurst) {
  LogCapture log;
  ParticleEffect& effect = Effect("sparkles", true);
  // The second play meets the unknown kind again, yet the log must hold the message once.
  effect.Play();
  world_->Frame(FRAME);
  EXPECT_EQ(effect.resolvedKind(), ParticleKind::Burst);
  EXPECT_EQ(log.Count("ParticleEffect on \"sparkles\": kind \"sparkles\" is not one of flame, explosion, burst, steam; "
                      "it plays as a burst"),
            1);
  EXPECT_FALSE(effect.particles().empty());
}

}  // namespace
}  // namespace engine
