#pragma once

#include <cstdint>
#include <vector>

#include "engine/math.h"

namespace engine {

class Object;

// The pose of an object: a local pose relative to the parent, ordered children, and the
// world pose derived from the parent chain (cached, recomputed after a change).
class Node {
 public:
  explicit Node(Object& owner) : object_(&owner) {}
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;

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
  int siblingIndex() const;
  bool IsChildOf(const Node& ancestor) const;
  Node& root();

  // Grows whenever the world pose may have changed; systems that mirror the pose (physics)
  // compare it with the value they last saw.
  std::uint32_t worldChangeCount() const { return worldChangeCount_; }

 private:
  friend class World;
  void MarkWorldDirty();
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
};

}  // namespace engine
