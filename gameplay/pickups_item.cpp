/*
 * Gives a pickup its kind and plays out what the flame does to it. Initialize settles the pickup
 * on the ground, remembers the kind, fetches that model's animator and shows that model alone.
 * OnCreate calls it with the kind from the scene data, and a later call, such as the controller's,
 * replaces that choice. OnFlameTouch then relies on the stored kind and animator.
 */
#include "gameplay/pickups_item.h"

#include <string>

#include "engine/log.h"
#include "engine/node.h"
#include "engine/object.h"
#include "framework/mox_manager.h"
#include "gameplay/scene_reference.h"
#include "utility/mox_extensions.h"

namespace {
constexpr const char* COOKED = "Cooked";
constexpr int KIND_COUNT = static_cast<int>(PickupsType::last_index);
}  // namespace

void PickupsItem::Describe(engine::TypeBuilder<PickupsItem>& t) {
  t.Field<&PickupsItem::pickupsType>("pickupsType")
      .Field<&PickupsItem::ckickenClip>("ckickenClip")
      .Field<&PickupsItem::steakClip>("steakClip")
      .Field<&PickupsItem::popcornClip>("popcornClip");
}

void PickupsItem::OnCreate() {
  MoxBehaviour::OnCreate();
  Initialize(static_cast<std::int32_t>(pickupsType));
}

void PickupsItem::Initialize(std::int32_t kind) {
  // Checked before anything is modified. This keeps pickupsIndex within 0 to 4, which the switch
  // in OnFlameTouch and the child lookup below build on.
  if (kind < 0 || kind >= KIND_COUNT) {
    engine::Log::Error("PickupsItem \"" + name() + "\".Initialize: kind " + std::to_string(kind) +
                       " is not a pickup kind (0 CHICKEN to 4 BIGBOMB); the pickup keeps kind " +
                       std::to_string(pickupsIndex));
    return;
  }
  engine::Node& self = node();
  // Logged only; the work goes on with the models there are, which is why the lookups below also
  // check childCount.
  if (self.childCount() < KIND_COUNT) {
    engine::Log::Error("PickupsItem \"" + name() + "\".Initialize: the pickup has " +
                       std::to_string(self.childCount()) +
                       " children, but needs one model per kind (5, in kind order); give the template all five");
  }
  PlaceOnGround();
  pickupsIndex = kind;
  // The animator must sit on the model child itself. Without one the pickup still works, but
  // OnFlameTouch has no clip to trigger.
  anim = kind < self.childCount() ? self.child(kind).object().GetComponent<engine::Animator>() : nullptr;
  if (!anim) {
    gameplay_detail::ReportMissing(*this, "PickupsItem", "Initialize", "model " + std::to_string(kind),
                                   "Animator with \"Cooked\"");
  }
  // Those active now, before the models are switched.
  _renderers.clear();
  for (engine::MeshRenderer* renderer : object().GetComponentsInChildren<engine::MeshRenderer>()) {
    _renderers.emplace_back(renderer);
  }
  // Children after the fifth are left as they are. With three children and kind 4, all three are
  // hidden.
  for (int c = 0; c < KIND_COUNT && c < self.childCount(); ++c) self.child(c).object().SetActive(c == kind);
}

void PickupsItem::PlaceOnGround() {
  engine::Node& self = node();
  // Onto the parent's centre line, then down (or up) to the ground below. The ground's world
  // height becomes the local height: the parent carries no vertical offset.
  const engine::Vec3 local = self.localPosition();
  // Centred first, so that the probe looks for ground under the centre line. From local (2, 5, 40)
  // the node goes to (0, 5, 40), and with ground at height 1.5 it ends at (0, 1.5, 40).
  self.SetLocalPosition({0, local.y, local.z});
  const engine::Vec3 ground = MoxExtensions::GetGroundHitPoint(self);
  self.SetLocalPosition({0, ground.y, local.z});
}

void PickupsItem::OnFlameTouch() {
  MoxManager* manager = gameManager.get();
  if (manager == nullptr) {
    engine::Log::Error("PickupsItem \"" + name() +
                       "\".OnFlameTouch: no manager has distributed itself yet; the touch is ignored");
    return;
  }
  switch (static_cast<PickupsType>(pickupsIndex)) {
    case PickupsType::CHICKEN: manager->PlayThisSoundEffect(ckickenClip); break;
    case PickupsType::STEAK: manager->PlayThisSoundEffect(steakClip); break;
    case PickupsType::POPCORN: manager->PlayThisSoundEffect(popcornClip); break;
    case PickupsType::SMALL_BOMB:
    // Both bombs end the play here; breaking the lighter is left to PlayerController, which asks
    // for the kind after this call.
    case PickupsType::BIGBOMB: manager->ChangeGameState(GameState::GAME_PLAY_ENDED); break;
    case PickupsType::last_index: break;
  }
  // Food shows its cooked state, a bomb its explosion.
  if (engine::Animator* model = anim.get()) model->SetTrigger(COOKED);
}
