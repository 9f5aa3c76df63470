#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/math.h"

namespace engine {

class Object;
class Node;

// The nodes whose world pose may have changed since the system keeping this list (physics)
// last followed them, so that it visits what moved instead of polling all it mirrors. Only
// watched nodes enter, each once until the list is drained; a move never allocates.
class MovedNodes {
 public:
  MovedNodes() = default;
  MovedNodes(const MovedNodes&) = delete;
  MovedNodes& operator=(const MovedNodes&) = delete;

  // Watches are counted (one per mirror of the node); a node is on one list at most. The
  // keeper unwatches every node before the list goes.
  void Watch(Node& node);
  void Unwatch(Node& node);
  // Lists a watched node as if it had moved.
  void Add(Node& node);
  // Takes each listed node off, then calls follow(node) for it.
  template <class F>
  void Drain(F&& follow);

 private:
  friend class Node;
  void Push(Node& node);

  std::vector<Node*> nodes_;  // null: unwatched while listed
  std::size_t watched_ = 0;
};

// The pose of an object: a local pose relative to the parent, ordered children, and the
// world pose derived from the parent chain (cached, recomputed after a change).
class Node {
 public:
  explicit Node(Object& owner) : object_(&owner) {}
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;
  ~Node();

  Object& object() const { return *object_; }

  Vec3 localPosition() const { return localPosition_; }
  Quat localRotation() const { return localRotation_; }
  Vec3 localScale() const { return localScale_; }
  void SetLocalPosition(Vec3 position);
  void SetLocalRotation(Quat rotation);
  void SetLocalScale(Vec3 scale);
  void SetLocalPose(Vec3 position, Quat rotation, Vec3 scale);

  Vec3 position() const;
  Quat rotation() const;
  Vec3 lossyScale() const;
  void SetPosition(Vec3 worldPosition);
  void SetRotation(Quat worldRotation);
  void Translate(Vec3 worldOffset) { SetPosition(position() + worldOffset); }

  Vec3 forward() const { return rotation() * Vec3::Forward(); }
  Vec3 right() const { return rotation() * Vec3::Right(); }
  Vec3 up() const { return rotation() * Vec3::Up(); }

  const Mat4& localToWorld() const;
  Vec3 TransformPoint(Vec3 localPoint) const { return localToWorld().TransformPoint(localPoint); }
  Vec3 InverseTransformPoint(Vec3 worldPoint) const;

  Node* parent() const { return parent_; }
  // Appends this node to the new parent's children (none: a root). With keepWorldPose the
  // world pose stays and the local pose is recomputed.
  void SetParent(Node* newParent, bool keepWorldPose = true);
  int childCount() const { return static_cast<int>(children_.size()); }
  Node& child(int index) const { return *children_[static_cast<std::size_t>(index)]; }
  const std::vector<Node*>& children() const { return children_; }
  bool IsChildOf(const Node& ancestor) const;
  Node& root();

  // Grows whenever the world pose may have changed; systems that mirror the pose (physics)
  // compare it with the value they last saw.
  std::uint32_t worldChangeCount() const { return worldChangeCount_; }

 private:
  friend class World;
  friend class MovedNodes;
  friend class StepInterpolation;
  // `announce`: systems that mirror the pose (physics) are told; a pose put in place for the
  // draw only is not announced.
  void MarkWorldDirty(bool announce = true);
  bool MarkOneDirty(bool announce);  // whether its children need marking too
  // Before the local pose changes: the step interpolation follows what a physics step moves.
  void NoteMove();
  void SetPoseForDraw(Vec3 position, Quat rotation, Vec3 scale);
  void CleanWithDescendants() const;
  void CleanAgainstParent() const;  // the parent's world pose is clean
  void DetachFromParent();

  Object* object_;
  Node* parent_ = nullptr;
  std::vector<Node*> children_;
  Vec3 localPosition_{};
  Quat localRotation_{};
  Vec3 localScale_{1, 1, 1};
  mutable Mat4 localToWorld_{};
  mutable Quat worldRotation_{};
  mutable bool worldDirty_ = true;
  std::uint32_t worldChangeCount_ = 1;
  MovedNodes* movedList_ = nullptr;  // set while watched
  int movedSlot_ = -1;               // index on movedList_; -1: not listed
  int watchCount_ = 0;
  int interpolationSlot_ = -1;  // followed by the world's step interpolation
};

template <class F>
void MovedNodes::Drain(F&& follow) {
  // By index: a node moved again inside `follow` is appended and visited in this drain.
  for (std::size_t i = 0; i < nodes_.size(); ++i) {
    Node* node = nodes_[i];
    if (node == nullptr) continue;
    node->movedSlot_ = -1;
    (void)node->localToWorld();  // clean again, so the next change above it lists it too
    follow(*node);
  }
  nodes_.clear();
}

}  // namespace engine
