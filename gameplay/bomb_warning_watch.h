#pragma once

#include <cstddef>
#include <vector>

#include "engine/component.h"
#include "engine/object.h"
#include "engine/ref.h"
#include "engine/type_registry.h"
#include "gameplay/bomb_warning.h"

// Walks the track's bombs in the order the lighter meets them and hands each its warning
// while the lighter is near it: the few bombs within reach are looked at each frame, the
// others not at all.
class BombWarningWatch : public engine::Component {
 public:
  // Scene data: the lighter.
  engine::Ref<engine::Object> runner;

  static void Describe(engine::TypeBuilder<BombWarningWatch>& t);

 protected:
  void OnStart() override;
  void OnFrame() override;

 private:
  struct Bomb {
    float z;
    engine::Ref<BombWarning> warning;
  };
  // Sorted by z; those before `next_` have been passed.
  std::vector<Bomb> bombs_;
  std::size_t next_ = 0;
};
