/*
 * Records each moved node's local pose before and after the last physics step, and puts a blend of
 * the two into the node while a frame is drawn. BeginStep opens a step, NoteMove and NoteJump
 * record during it, and EndStep drops what stayed still. ApplyDrawnPoses and RestoreStepPoses then
 * pair up around the draw. Each followed node holds the index of its entry, so whatever moves an
 * entry must update that index.
 */
#include "engine/render/step_interpolation.h"

#include <algorithm>

#include "engine/node.h"

namespace engine {

StepInterpolation::Pose StepInterpolation::PoseOf(const Node& node) {
  return {node.localPosition_, node.localRotation_, node.localScale_};
}

StepInterpolation::Entry& StepInterpolation::EntryFor(Node& node) {
  if (node.interpolationSlot_ >= 0) return entries_[static_cast<std::size_t>(node.interpolationSlot_)];
  node.interpolationSlot_ = static_cast<int>(entries_.size());
  const Pose now = PoseOf(node);
  // Step 0 matches no running step, as BeginStep counts up first, so NoteMove still fills in a new
  // entry.
  entries_.push_back({&node, now, now, 0, false, false});
  return entries_.back();
}

void StepInterpolation::BeginStep() {
  ++step_;
  recording_ = true;
}

void StepInterpolation::NoteMove(Node& node) {
  Entry& entry = EntryFor(node);
  if (entry.step == step_) return;  // its pose before this step is kept already
  entry.before = PoseOf(node);
  entry.step = step_;
  entry.jumped = false;
}

void StepInterpolation::NoteJump(Node& node) {
  NoteMove(node);
  // Goes first because a step's first NoteMove clears the flag; later ones return early and leave
  // it set.
  EntryFor(node).jumped = true;
}

void StepInterpolation::Forget(Node& node) {
  const int slot = node.interpolationSlot_;
  if (slot < 0) return;
  node.interpolationSlot_ = -1;
  Entry& last = entries_.back();
  // The last entry fills the gap: with slots 0, 1 and 2, forgetting 0 puts entry 2 in slot 0.
  if (last.node != &node) {
    last.node->interpolationSlot_ = slot;
    entries_[static_cast<std::size_t>(slot)] = last;
  }
  entries_.pop_back();
}

void StepInterpolation::EndStep() {
  recording_ = false;
  // What this step left alone is at rest: drawn where it is, so it is followed no longer.
  for (std::size_t i = 0; i < entries_.size();) {
    Entry& entry = entries_[i];
    if (entry.step != step_) {
      Forget(*entry.node);
      // Forget has put another entry at i, so i stays to look at that one.
      continue;
    }
    entry.after = PoseOf(*entry.node);
    if (entry.jumped) entry.before = entry.after;
    ++i;
  }
}

void StepInterpolation::ApplyDrawnPoses(float fraction) {
  const float t = std::clamp(fraction, 0.0f, 1.0f);
  applied_ = true;
  for (Entry& entry : entries_) {
    entry.drawnBetween = false;
    if (entry.before == entry.after || !(PoseOf(*entry.node) == entry.after)) continue;
    entry.node->SetPoseForDraw(Lerp(entry.before.position, entry.after.position, t),
                               Slerp(entry.before.rotation, entry.after.rotation, t),
                               Lerp(entry.before.scale, entry.after.scale, t));
    entry.drawnBetween = true;
  }
}

void StepInterpolation::RestoreStepPoses() {
  if (!applied_) return;
  applied_ = false;
  for (Entry& entry : entries_) {
    if (!entry.drawnBetween) continue;
    entry.node->SetPoseForDraw(entry.after.position, entry.after.rotation, entry.after.scale);
  }
  // Clean again, as drawing left them: a later move then reaches every node below them.
  for (Entry& entry : entries_) {
    if (!entry.drawnBetween) continue;
    entry.drawnBetween = false;
    entry.node->CleanWithDescendants();
  }
}

}  // namespace engine
