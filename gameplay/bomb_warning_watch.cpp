#include "gameplay/bomb_warning_watch.h"

#include <algorithm>

#include "engine/node.h"
#include "engine/world.h"

void BombWarningWatch::Describe(engine::TypeBuilder<BombWarningWatch>& t) {
  t.Field<&BombWarningWatch::runner>("runner");
}

void BombWarningWatch::OnStart() {
  // Every scene object has been created by now, the placement's bombs among them; only the
  // models of the kinds shown are active.
  bombs_.clear();
  for (BombWarning* warning : world().FindComponents<BombWarning>()) {
    bombs_.push_back({warning->node().position().z, engine::Ref<BombWarning>(warning)});
  }
  std::sort(bombs_.begin(), bombs_.end(), [](const Bomb& a, const Bomb& b) { return a.z < b.z; });
  next_ = 0;
}

void BombWarningWatch::OnFrame() {
  const engine::Object* lighter = runner.get();
  if (lighter == nullptr) return;
  const float z = lighter->node().position().z;
  for (std::size_t i = next_; i < bombs_.size(); ++i) {
    BombWarning* warning = bombs_[i].warning.get();
    const float reach = warning != nullptr ? warning->reach : 0.0f;
    if (bombs_[i].z - z >= reach) break;  // this one and those after it are still far
    if (warning != nullptr) warning->Follow(z);
    // Left behind for good once passed: its warning is off and it is never looked at again.
    if (BombWarning::Passed(bombs_[i].z, z) && i == next_) ++next_;
  }
}
