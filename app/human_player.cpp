/*
 * Decides, frame by frame, whether a simulated player's finger is down. Scan lists the level's
 * food, gates and warning rings sorted by z; WantsFlame then walks those lists with indexes that
 * only move forward, so the lighter must travel towards higher z and Scan must run again for each
 * new track. What the camera shows is acted on only after a delay, and both delays and aiming
 * errors draw on one seeded generator. The order of calls is therefore part of what makes a run
 * repeatable. ChefFingerDown keeps a separate tapping clock, which Scan also resets.
 */
#include "app/human_player.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "app/track_shape.h"
#include "engine/camera.h"
#include "engine/node.h"
#include "engine/world.h"
#include "framework/constant_manager.h"
#include "gameplay/bomb_warning.h"
#include "gameplay/pickups_item.h"
#include "gameplay/pickups_type.h"
#include "gameplay/player_controller.h"

namespace emberchef {

namespace {

// No person reacts faster than this, however the draw falls.
constexpr float FASTEST_REACTION = 0.12f;
// A chef tap holds the finger down this long.
constexpr float TAP_HOLD = 0.05f;
// Things this far behind the lighter are no longer looked at.
constexpr float BEHIND = 2.0f;
// Rings further ahead than any warning reaches are not looked at yet.
constexpr float RING_LOOKAHEAD = 20.0f;

}  // namespace

HumanPlayer::HumanPlayer(engine::World& world, const HumanPlayerSettings& settings, std::uint64_t seed)
    : world_(world), settings_(settings), state_(seed ^ 0x9e3779b97f4a7c15ULL) {}

// splitmix64: small, and the same on every platform and standard library.
std::uint64_t HumanPlayer::NextBits() {
  // The state wraps around at 64 bits, which is well defined for unsigned numbers.
  std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

// Each call uses two draws. The top 53 bits are divided by 2^53, and the added 1 keeps u1 above
// zero, where the logarithm would be infinite.
float HumanPlayer::Gaussian() {
  // Box-Muller from two uniforms in (0, 1].
  const double u1 = (static_cast<double>(NextBits() >> 11) + 1.0) / 9007199254740992.0;
  const double u2 = static_cast<double>(NextBits() >> 11) / 9007199254740992.0;
  return static_cast<float>(std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * std::numbers::pi * u2));
}

// With the default settings a draw of -3 gives 0.25 - 0.15 = 0.10 s, which is raised to 0.12.
float HumanPlayer::ReactionTo(float shownAt) {
  const float spread = settings_.timingSpreadSeconds * Gaussian();
  return shownAt + std::max(FASTEST_REACTION, settings_.reactionSeconds + spread);
}

void HumanPlayer::Scan(PlayerController& lighter, engine::Collider& lighterCollider) {
  lighter_ = engine::Ref<PlayerController>(&lighter);
  lighterCollider_ = engine::Ref<engine::Collider>(&lighterCollider);
  const float half = HalfDepthZ(lighterCollider);
  targets_.clear();
  rings_.clear();
  nextTarget_ = 0;
  nextRing_ = 0;
  ringSeen_ = false;
  ringHeeded_ = false;
  ringChanges_.clear();
  nextTapAt_ = -1;
  tapUpAt_ = -1;
  for (PickupsItem* item : world_.FindComponents<PickupsItem>()) {
    auto* collider = item->GetComponent<engine::Collider>();
    if (collider == nullptr || IsBomb(item->currentPickupsIndex())) continue;
    // The reach adds both half depths, so contact runs from z - reach to z + reach of the
    // lighter's centre.
    targets_.push_back({CentreZ(*collider), HalfDepthZ(*collider) + half, false, engine::Ref<engine::Collider>(collider)});
  }
  for (engine::Collider* collider : world_.FindComponents<engine::Collider>()) {
    if (collider->object().layer() != ConstantManager::SENSOR) continue;
    targets_.push_back({CentreZ(*collider), HalfDepthZ(*collider) + half, true, engine::Ref<engine::Collider>(collider)});
  }
  // The forward-only indexes and the early exits of the loops rely on this order.
  std::sort(targets_.begin(), targets_.end(), [](const Target& a, const Target& b) { return a.z < b.z; });
  for (BombWarning* warning : world_.FindComponents<BombWarning>()) {
    if (warning->warning) rings_.push_back({warning->node().position().z, warning->warning});
  }
  std::sort(rings_.begin(), rings_.end(), [](const Ring& a, const Ring& b) { return a.z < b.z; });
}

bool HumanPlayer::OnScreen(const engine::Vec3& point) const {
  engine::Camera* camera = engine::Camera::main(world_);
  if (camera == nullptr) return false;
  const engine::Vec3 at = camera->WorldToScreenPoint(point);
  const engine::Vec2 size = world_.screenSize();
  return at.z > camera->nearClip && at.z < camera->farClip && at.x >= 0 && at.x <= size.x && at.y >= 0 &&
         at.y <= size.y;
}

// Rings left behind are dropped for good; of the rest, only those less than RING_LOOKAHEAD ahead
// are tested.
bool HumanPlayer::RingOnScreen(float lighterZ) {
  while (nextRing_ < rings_.size() && rings_[nextRing_].z < lighterZ - BEHIND) ++nextRing_;
  for (std::size_t i = nextRing_; i < rings_.size() && rings_[i].z < lighterZ + RING_LOOKAHEAD; ++i) {
    const engine::Object* ring = rings_[i].shown.get();
    if (ring != nullptr && ring->activeInHierarchy() && OnScreen(ring->node().position())) return true;
  }
  return false;
}

bool HumanPlayer::WantsFlame(float now) {
  const PlayerController* lighter = lighter_.get();
  const engine::Collider* own = lighterCollider_.get();
  if (lighter == nullptr || own == nullptr) return false;
  const float z = CentreZ(*own);
  // A slowed or halted lighter is judged by its default speed, which also keeps the division below
  // away from zero when that default is positive.
  const float speed = std::max(lighter->speed(), lighter->defaultSpeed);

  // The ring: a change on screen reaches the finger a reaction later.
  const bool ring = RingOnScreen(z);
  if (ring != ringSeen_) {
    ringSeen_ = ring;
    ringChanges_.emplace_back(ReactionTo(now), ring);
  }
  // Only the front is tested, so changes take effect in the order they were seen, even if a later
  // one drew a shorter delay.
  while (!ringChanges_.empty() && ringChanges_.front().first <= now) {
    ringHeeded_ = ringChanges_.front().second;
    ringChanges_.pop_front();
  }

  // A time turned into a distance: 0.1 s at speed 8 keeps the finger down 0.8 units past the end
  // of contact.
  const float linger = settings_.lingerSeconds * speed;
  while (nextTarget_ < targets_.size() && targets_[nextTarget_].z + targets_[nextTarget_].reach + linger < z) {
    ++nextTarget_;
  }
  bool food = false;
  bool gate = false;
  for (std::size_t i = nextTarget_; i < targets_.size(); ++i) {
    Target& target = targets_[i];
    const engine::Collider* collider = target.collider.get();
    // Cooked food is gone from the screen; a lit gate stays worth the flame until passed.
    if (collider == nullptr || (!target.gate && !collider->enabled())) continue;
    if (target.seenAt < 0) {
      if (!OnScreen({collider->node().position().x, collider->node().position().y, target.z})) {
        // What is not on screen yet lies further on; the rest waits for a later frame.
        if (target.z > z) break;
        continue;
      }
      target.seenAt = now;
      // Drawn once per target; a new draw each frame would make the press flicker.
      target.timingError = settings_.timingSpreadSeconds * Gaussian();
    }
    if (now < target.seenAt + settings_.reactionSeconds) continue;
    // Target at 20, reach 1, lighter at 18, speed 8: contact in 0.125 s. With a lead of 0.15 and
    // no error the flame is on; an error of 0.05 cuts the lead to 0.10, so it waits.
    const float untilContact = (target.z - target.reach - z) / speed;
    if (untilContact > settings_.pressLeadSeconds - target.timingError) {
      // Sorted by z: everything after this one is further still.
      if (untilContact > settings_.pressLeadSeconds + 4 * settings_.timingSpreadSeconds) break;
      continue;
    }
    (target.gate ? gate : food) = true;
  }
  // A heeded ring holds back the flame for food but not for a gate.
  return gate || (food && !ringHeeded_);
}

bool HumanPlayer::ChefFingerDown(float now) {
  // The first call after Scan only sets the clock, so the first tap comes a reaction later.
  if (nextTapAt_ < 0) nextTapAt_ = ReactionTo(now);
  if (tapUpAt_ >= 0) {
    if (now < tapUpAt_) return true;
    // The finger is up for at least this one frame, which keeps two taps apart.
    tapUpAt_ = -1;
    return false;
  }
  if (now < nextTapAt_) return false;
  tapUpAt_ = now + TAP_HOLD;
  // The rate must be above zero. Six taps per second give about 0.167 s from press to press,
  // varied by 15 percent and never under 0.1 s, so a tap has ended before the next is due.
  const float interval = 1.0f / settings_.chefTapsPerSecond;
  nextTapAt_ = now + std::max(TAP_HOLD * 2, interval + 0.15f * interval * Gaussian());
  return true;
}

}  // namespace emberchef
