/*
 * Switches a bomb's warning object on or off from the lighter's distance along z and the state of
 * the collider on the parent object.
 */
#include "gameplay/bomb_warning.h"

#include "engine/node.h"

void BombWarning::Describe(engine::TypeBuilder<BombWarning>& t) {
  t.Field<&BombWarning::warning>("warning").Field<&BombWarning::reach>("reach");
}

// With a reach of 9, a bomb at z 50 warns a lighter between z 41 and 50.5, both ends excluded.
bool BombWarning::InReach(float bombZ, float lighterZ, float reach) {
  const float ahead = bombZ - lighterZ;
  return ahead > PASSED && ahead < reach;
}

void BombWarning::Follow(float lighterZ) {
  engine::Object* shown = warning.get();
  if (shown == nullptr) return;
  if (!lookedUp_) {
    if (engine::Node* pickup = node().parent()) {
      trigger_ = engine::Ref<engine::Collider>(pickup->object().GetComponent<engine::Collider>());
    }
    // Set even when no collider was found, so the search runs once; distance alone then decides.
    lookedUp_ = true;
  }
  const engine::Collider* armed = trigger_.get();
  const bool near = (armed == nullptr || armed->enabled()) && InReach(node().position().z, lighterZ, reach);
  if (shown->activeSelf() != near) shown->SetActive(near);
}
