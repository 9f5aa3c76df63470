/*
 * Sets the bar's fill every frame from two z positions, and leaves it unchanged while one of the
 * three references is empty.
 */
#include "gameplay/track_progress.h"

#include <algorithm>

#include "engine/node.h"

void TrackProgress::Describe(engine::TypeBuilder<TrackProgress>& t) {
  t.Field<&TrackProgress::runner>("runner")
      .Field<&TrackProgress::finishLine>("finishLine")
      .Field<&TrackProgress::fill>("fill");
}

float TrackProgress::Progress(float z, float finishZ) {
  // A finish at or behind zero gives 0 instead of a division; with finishZ 120, z = 30 gives 0.25
  // and z = 130 gives 1.
  return finishZ > 0 ? std::clamp(z / finishZ, 0.0f, 1.0f) : 0.0f;
}

void TrackProgress::OnFrame() {
  const engine::Object* who = runner.get();
  const engine::Object* finish = finishLine.get();
  engine::UiImage* bar = fill.get();
  if (who == nullptr || finish == nullptr || bar == nullptr) return;
  bar->SetFillAmount(Progress(who->node().position().z, finish->node().position().z));
}
