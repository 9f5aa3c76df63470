#include "gameplay/bomb_warning.h"

#include "engine/node.h"
#include "engine/world.h"

namespace {
constexpr const char* PLAYER_TAG = "Player";
}

void BombWarning::Describe(engine::TypeBuilder<BombWarning>& t) {
  t.Field<&BombWarning::warning>("warning").Field<&BombWarning::reach>("reach");
}

bool BombWarning::InReach(float bombZ, float lighterZ, float reach) {
  const float ahead = bombZ - lighterZ;
  return ahead > -0.5f && ahead < reach;
}

void BombWarning::OnFrame() {
  engine::Object* shown = warning.get();
  if (shown == nullptr) return;
  if (!lookedUp_) {
    // Once: the lighter is the scene's one object tagged "Player".
    lighter_ = engine::Ref<engine::Object>(world().FindWithTag(PLAYER_TAG));
    if (engine::Node* pickup = node().parent()) trigger_ = engine::Ref<engine::Collider>(pickup->object().GetComponent<engine::Collider>());
    lookedUp_ = true;
  }
  const engine::Object* runner = lighter_.get();
  const engine::Collider* armed = trigger_.get();
  const bool near = runner != nullptr && (armed == nullptr || armed->enabled()) && InReach(node().position().z, runner->node().position().z, reach);
  if (shown->activeSelf() != near) shown->SetActive(near);
}

ENGINE_REGISTER_COMPONENT(BombWarning);
