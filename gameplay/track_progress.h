#pragma once

#include "engine/object.h"
#include "engine/ref.h"
#include "engine/type_registry.h"
#include "engine/ui/ui_image.h"
#include "engine/component.h"

// The play screen's bar from the start line (z = 0) to the finish line: its fill is how far
// the runner has come.
class TrackProgress : public engine::Component {
 public:
  // Scene data.
  engine::Ref<engine::Object> runner;
  engine::Ref<engine::Object> finishLine;
  engine::Ref<engine::UiImage> fill;

  static void Describe(engine::TypeBuilder<TrackProgress>& t);

  // The fill for a runner at z on a track ending at finishZ: 0 to 1.
  static float Progress(float z, float finishZ);

 protected:
  void OnFrame() override;
};
