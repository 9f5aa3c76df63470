#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/math.h"

namespace engine {

class Node;

// What moves in the physics step, drawn between its last two steps. Steps come at their fixed
// rate and frames at the display's, so a frame drawn part of the way to the next step shows
// each node the step moved that part of the way from its pose before the last step to its pose
// after it: every drawn frame moves, whatever the two rates. Game logic never sees these poses:
// they are put in place for the draw only, and the step poses are back before anything else
// runs. Systems that mirror poses (physics) are not told of either change.
class StepInterpolation {
 public:
  StepInterpolation() = default;
  StepInterpolation(const StepInterpolation&) = delete;
  StepInterpolation& operator=(const StepInterpolation&) = delete;

  // Around each physics step: the nodes whose local pose changes in between are followed.
  void BeginStep();
  void EndStep();
  bool recording() const { return recording_; }

  // From Node while recording: its local pose is about to change...
  void NoteMove(Node& node);
  // ...or it is new, or changed parent, in this step: its poses before and after do not
  // compare, so it is drawn where the step left it.
  void NoteJump(Node& node);
  // From Node's destructor.
  void Forget(Node& node);

  // Around the draw: each followed node at `fraction` (0..1, the part of a step the clock has
  // run past the last one) between its last two step poses. A node moved since the step by
  // something else (a frame hook, a tween) is drawn where that left it.
  void ApplyDrawnPoses(float fraction);
  void RestoreStepPoses();

  // The nodes the last step moved.
  std::size_t followedCount() const { return entries_.size(); }

 private:
  struct Pose {
    Vec3 position;
    Quat rotation;
    Vec3 scale;
    friend bool operator==(const Pose&, const Pose&) = default;
  };
  struct Entry {
    Node* node;
    Pose before;  // at the start of the last step that moved it
    Pose after;   // at its end
    std::uint64_t step;
    bool jumped;
    bool drawnBetween;  // its pose is the drawn one now
  };

  static Pose PoseOf(const Node& node);
  Entry& EntryFor(Node& node);

  std::vector<Entry> entries_;
  std::uint64_t step_ = 0;
  bool recording_ = false;
  bool applied_ = false;
};

}  // namespace engine
