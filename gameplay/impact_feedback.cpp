/*
 * Turns the enabling of the component into one camera shake and one spell of slow motion, so
 * enabling it again sets both off again.
 */
#include "gameplay/impact_feedback.h"

#include "framework/mox_tools.h"
#include "utility/camera_manager.h"

void ImpactFeedback::Describe(engine::TypeBuilder<ImpactFeedback>& t) {
  t.Field<&ImpactFeedback::shakeDuration>("shakeDuration")
      .Field<&ImpactFeedback::shakeMagnitude>("shakeMagnitude")
      .Field<&ImpactFeedback::slowMotionDuration>("slowMotionDuration")
      .Field<&ImpactFeedback::slowMotionScale>("slowMotionScale");
}

void ImpactFeedback::OnEnable() {
  using com::bramblewick::utility::MoxTools;
  MoxTools* tools = MoxTools::Instance.get();
  // The toolbox or its camera service may be absent; both effects are then dropped without an
  // error.
  auto* camera = tools != nullptr ? tools->cameraManager.get() : nullptr;
  if (camera == nullptr) return;
  // The parent is shaken, so the camera's own follower keeps moving it freely.
  camera->ShakeParentOfCamera(shakeDuration, shakeMagnitude, false);
  camera->DoSlowMotion(slowMotionDuration, slowMotionScale);
}
