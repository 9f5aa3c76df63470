#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

#include "engine/object.h"
#include "engine/physics/collider.h"
#include "engine/ref.h"

namespace engine {
class World;
}

class PlayerController;

namespace emberchef {

// How the human-like player plays. Its times are what a careful person manages on a phone.
struct HumanPlayerSettings {
  // From something showing on screen to the finger acting on it.
  float reactionSeconds = 0.25f;
  // How far a press aimed at a moment (a gate, food) misses it, as one standard deviation.
  float timingSpreadSeconds = 0.05f;
  // A press aimed at a gate or food comes this long before the lighter reaches it.
  float pressLeadSeconds = 0.15f;
  // The finger stays down this long after the lighter has passed what it pressed for.
  float lingerSeconds = 0.1f;
  float chefTapsPerSecond = 6.0f;
};

// A player who sees only what the main camera shows and reacts late, as a person does: it
// holds the flame for food and gates it has seen (aiming the press at the moment the lighter
// gets there, with a small timing error), lifts it once a bomb's warning ring has been on
// screen for its reaction time and presses again once the ring has been gone as long; at a
// gate it presses even while a ring shows, since the enemy behind an unlit gate always breaks
// the lighter. In the chef scene it taps at about chefTapsPerSecond. Its errors come from its
// own generator, seeded by the caller, so the same seed gives the same play and the game's
// own random draws are untouched.
class HumanPlayer {
 public:
  HumanPlayer(engine::World& world, const HumanPlayerSettings& settings, std::uint64_t seed);

  // A new level's track: call once the level waits for its first press.
  void Scan(PlayerController& lighter, engine::Collider& lighterCollider);
  // Whether the finger is down for the coming frame of play.
  bool WantsFlame(float now);
  // In the chef scene: whether the finger is down for the coming frame (taps at the player's
  // own pace).
  bool ChefFingerDown(float now);
  // The first moment the player reacts to something that shows at `shownAt`.
  float ReactionTo(float shownAt);

 private:
  struct Target {
    float z;
    float reach;  // half depth of the target and the lighter together
    bool gate;
    engine::Ref<engine::Collider> collider;
    float seenAt = -1;     // first frame it was on screen; negative: not yet
    float timingError = 0;  // seconds late (negative: early) of the press aimed at it
  };
  struct Ring {
    float z;
    engine::Ref<engine::Object> shown;
  };

  bool OnScreen(const engine::Vec3& point) const;
  bool RingOnScreen(float lighterZ);
  float Gaussian();
  std::uint64_t NextBits();

  engine::World& world_;
  HumanPlayerSettings settings_;
  std::uint64_t state_;

  engine::Ref<PlayerController> lighter_;
  engine::Ref<engine::Collider> lighterCollider_;
  std::vector<Target> targets_;  // by z
  std::size_t nextTarget_ = 0;
  std::vector<Ring> rings_;  // by z
  std::size_t nextRing_ = 0;

  // The ring as the player has taken it in: what the screen showed last, what the finger
  // follows now, and the changes seen but not yet acted on (when, and to what).
  bool ringSeen_ = false;
  bool ringHeeded_ = false;
  std::deque<std::pair<float, bool>> ringChanges_;

  float nextTapAt_ = -1;
  float tapUpAt_ = -1;
};

}  // namespace emberchef
