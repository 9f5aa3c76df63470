#pragma once

#include <cstdint>
#include <vector>

#include "engine/object.h"
#include "engine/ref.h"
#include "engine/type_registry.h"
#include "framework/mox_behaviour.h"
#include "gameplay/player_controller.h"
#include "gameplay/pickups_type.h"

// A level's course, drawn afresh each play: how many food pickups, bombs and torch gates
// (each count drawn within its band, the bands being the level's difficulty), and where they
// go (at random, within the rules that keep the level fair):
//   - no bomb within the gate's clearance (seconds at the level's top speed) before or after
//     a gate, nor within its approach before it;
//   - no bomb whose warning ring would show while the lighter is still in a gate's approach
//     or on its pad (its warning reach past the gate);
//   - no pickup where a gate's enemy stands;
//   - every two pickups at least `gap` apart (the tighter, the harder to cook the food next
//     to a bomb without setting it off); the first pickup a chicken at the start.
// The later the ring shows (`warningReach`), the less time to lift before a bomb.
// Each further round of the levels (past the fifth level, the sixth, ...) runs faster and
// holds more food and bombs, by a factor per round, up to `roundCap` rounds.
// The placement (PickupsController) lays the drawn pickups; the plan moves the gates to their
// spots and takes the gates it does not use off the track. Nothing of it is stored.
class CoursePlan : public MoxBehaviour {
 public:
  // What a course is drawn from: the level's settings with its round applied.
  struct Rules {
    std::int32_t foodMin = 0, foodMax = 0;
    std::int32_t bombMin = 0, bombMax = 0;
    std::int32_t gateMin = 0, gateMax = 0;
    float firstZ = 10;
    float lastZ = 0;  // pickups stay below it
    float gateFirstZ = 30;
    float gateLastZ = 0;
    float gap = 4;
    float topSpeed = 10;
    float gateClearance = 0.5f;
    float gateApproach = 0.75f;
    float warningReach = 12;
    float enemyOffset = 9;
    float enemyRoom = 1.6f;
    // The lighter's, a pickup's and a gate's half depths together: contact begins this far out.
    float contactReach = 1.2f;

    // Bomb-free track before and after a gate's centre.
    float BombFreeBefore() const;
    float BombFreeAfter() const;
  };
  struct Pickup {
    float z;
    PickupsType kind;
  };
  struct Course {
    std::vector<Pickup> pickups;  // by z
    std::vector<float> gates;     // by z
  };

  // Scene data.
  engine::Ref<PlayerController> runner;
  engine::Ref<engine::Object> finishLine;
  // The level's gates, as many as its band may ask for (and more for later rounds, if wanted).
  std::vector<engine::Ref<engine::Object>> gates;
  std::int32_t foodMin = 8, foodMax = 10;
  std::int32_t bombMin = 3, bombMax = 5;
  std::int32_t gateMin = 2, gateMax = 2;
  float gap = 4;
  float gateFirstZ = 30;
  // Gates stay this far before the finish line; pickups stay 10 before it.
  float gateEndMargin = 20;
  float gateClearance = 0.5f;
  float gateApproach = 0.75f;
  // How far before a bomb its warning ring shows (given to every bomb laid).
  float warningReach = 12;
  float enemyOffset = 9;
  float enemyRoom = 1.6f;
  float roundSpeedFactor = 1.06f;
  float roundDensityFactor = 1.1f;
  std::int32_t roundCap = 4;

  static void Describe(engine::TypeBuilder<CoursePlan>& t);

  // Draws a course with the engine's random generator; the same seed gives the same course.
  // Counts that cannot fit the track under the rules are cut to what fits.
  static Course Draw(const Rules& rules);
  // The scene data with `round` applied (0 for the first five levels), for a track whose
  // finish line is at finishZ and a lighter of these speeds (before the round's factor).
  Rules RulesFor(std::int32_t round, float finishZ, float defaultSpeed, float additonalSpeed) const;
  // The round of the stored level number, capped.
  std::int32_t RoundOf(std::int32_t levelNumber) const;

  // Drawn once, on first use: the round's speed goes to the runner, the gates to their spots.
  const Course& course();
  // A pickup the placement has laid from the course: a bomb takes the level's warning reach.
  void Dress(engine::Object& pickup) const;

 protected:
  void OnCreate() override;

 private:
  bool drawn_ = false;
  Course course_;
};
