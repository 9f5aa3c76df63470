#include "engine/node.h"

#include <algorithm>

#include "engine/object.h"
#include "engine/render/step_interpolation.h"
#include "engine/world.h"

namespace engine {
namespace {
// Scene data may nest deeper than the call stack goes, so the walks over parents and children
// keep their own list; reused, so a walk allocates only when it is deeper than any before.
std::vector<const Node*>& WalkScratch() {
  thread_local std::vector<const Node*> scratch;
  return scratch;
}
}  // namespace

Node::~Node() {
  // Its mirrors leave before it does (components go before their node); a list must never
  // keep a freed node all the same.
  while (movedList_ != nullptr) movedList_->Unwatch(*this);
  if (interpolationSlot_ >= 0) object_->world().stepInterpolation().Forget(*this);
}

void Node::NoteMove() {
  StepInterpolation& interpolation = object_->world().stepInterpolation();
  if (interpolation.recording()) interpolation.NoteMove(*this);
}

void Node::SetPoseForDraw(Vec3 position, Quat rotation, Vec3 scale) {
  localPosition_ = position;
  localRotation_ = rotation;
  localScale_ = scale;
  MarkWorldDirty(false);
}

void Node::CleanWithDescendants() const {
  std::vector<const Node*>& stack = WalkScratch();
  const std::size_t base = stack.size();
  stack.push_back(this);
  while (stack.size() > base) {
    const Node* node = stack.back();
    stack.pop_back();
    (void)node->localToWorld();
    for (const Node* child : node->children_) stack.push_back(child);
  }
}

void Node::SetLocalPosition(Vec3 position) {
  NoteMove();
  localPosition_ = position;
  MarkWorldDirty();
}

void Node::SetLocalRotation(Quat rotation) {
  NoteMove();
  localRotation_ = rotation.Normalized();
  MarkWorldDirty();
}

void Node::SetLocalScale(Vec3 scale) {
  NoteMove();
  localScale_ = scale;
  MarkWorldDirty();
}

void Node::SetLocalPose(Vec3 position, Quat rotation, Vec3 scale) {
  NoteMove();
  localPosition_ = position;
  localRotation_ = rotation.Normalized();
  localScale_ = scale;
  MarkWorldDirty();
}

bool Node::MarkOneDirty(bool announce) {
  if (announce) {
    ++worldChangeCount_;
    if (movedList_ != nullptr && movedSlot_ < 0) movedList_->Push(*this);
  }
  // Reading a child's world pose cleans its parents first, so below a dirty node every
  // node is dirty already.
  if (worldDirty_) return false;
  worldDirty_ = true;
  return true;
}

void Node::MarkWorldDirty(bool announce) {
  if (!MarkOneDirty(announce) || children_.empty()) return;
  // Depth first, children in order, like a recursive walk.
  std::vector<const Node*>& stack = WalkScratch();
  const std::size_t base = stack.size();
  for (auto it = children_.rbegin(); it != children_.rend(); ++it) stack.push_back(*it);
  while (stack.size() > base) {
    Node* node = const_cast<Node*>(stack.back());
    stack.pop_back();
    if (!node->MarkOneDirty(announce)) continue;
    for (auto it = node->children_.rbegin(); it != node->children_.rend(); ++it) stack.push_back(*it);
  }
}

void Node::CleanAgainstParent() const {
  Mat4 local = Mat4::Trs(localPosition_, localRotation_, localScale_);
  if (parent_ != nullptr) {
    localToWorld_ = parent_->localToWorld_ * local;
    worldRotation_ = (parent_->worldRotation_ * localRotation_).Normalized();
  } else {
    localToWorld_ = local;
    worldRotation_ = localRotation_;
  }
  worldDirty_ = false;
}

const Mat4& Node::localToWorld() const {
  if (!worldDirty_) return localToWorld_;
  if (parent_ == nullptr || !parent_->worldDirty_) {
    CleanAgainstParent();
    return localToWorld_;
  }
  // Above a clean node every node is clean: the dirty ones are cleaned from the top down.
  std::vector<const Node*>& chain = WalkScratch();
  const std::size_t base = chain.size();
  for (const Node* n = this; n != nullptr && n->worldDirty_; n = n->parent_) chain.push_back(n);
  for (std::size_t i = chain.size(); i > base; --i) chain[i - 1]->CleanAgainstParent();
  chain.resize(base);
  return localToWorld_;
}

Vec3 Node::position() const {
  const Mat4& m = localToWorld();
  return {m.At(0, 3), m.At(1, 3), m.At(2, 3)};
}

Quat Node::rotation() const {
  localToWorld();
  return worldRotation_;
}

Vec3 Node::lossyScale() const {
  if (parent_ == nullptr) return localScale_;
  if (parent_->parent_ == nullptr) return Scale(parent_->localScale_, localScale_);
  // From the root down, so the product rounds the same whatever the depth.
  std::vector<const Node*>& chain = WalkScratch();
  const std::size_t base = chain.size();
  for (const Node* n = this; n != nullptr; n = n->parent_) chain.push_back(n);
  Vec3 scale = chain.back()->localScale_;
  for (std::size_t i = chain.size() - 1; i > base; --i) scale = Scale(scale, chain[i - 1]->localScale_);
  chain.resize(base);
  return scale;
}

void Node::SetPosition(Vec3 worldPosition) {
  SetLocalPosition(parent_ ? parent_->InverseTransformPoint(worldPosition) : worldPosition);
}

void Node::SetRotation(Quat worldRotation) {
  SetLocalRotation(parent_ ? parent_->rotation().Inverse() * worldRotation : worldRotation);
}

Vec3 Node::InverseTransformPoint(Vec3 worldPoint) const {
  return localToWorld().Inverse().TransformPoint(worldPoint);
}

void Node::DetachFromParent() {
  if (parent_ == nullptr) return;
  auto& siblings = parent_->children_;
  siblings.erase(std::find(siblings.begin(), siblings.end(), this));
  parent_ = nullptr;
}

void Node::SetParent(Node* newParent, bool keepWorldPose) {
  if (newParent == parent_) return;
  // A node without children has no descendant to refuse; the walk up is skipped, which keeps
  // building a deep chain linear.
  if (newParent != nullptr && (newParent == this || (!children_.empty() && newParent->IsChildOf(*this)))) return;
  StepInterpolation& interpolation = object_->world().stepInterpolation();
  if (interpolation.recording()) interpolation.NoteJump(*this);
  // The world pose is only worked out when it is to be kept.
  Vec3 worldPosition;
  Quat worldRotation;
  Vec3 worldScale;
  if (keepWorldPose) {
    worldPosition = position();
    worldRotation = rotation();
    worldScale = lossyScale();
  }
  DetachFromParent();
  parent_ = newParent;
  if (newParent != nullptr) newParent->children_.push_back(this);
  if (keepWorldPose) {
    Vec3 scale = worldScale;
    if (newParent != nullptr) {
      Vec3 parentScale = newParent->lossyScale();
      auto divide = [](float a, float b) { return b != 0 ? a / b : a; };
      scale = {divide(worldScale.x, parentScale.x), divide(worldScale.y, parentScale.y),
               divide(worldScale.z, parentScale.z)};
      localPosition_ = newParent->InverseTransformPoint(worldPosition);
      localRotation_ = (newParent->rotation().Inverse() * worldRotation).Normalized();
    } else {
      localPosition_ = worldPosition;
      localRotation_ = worldRotation;
    }
    localScale_ = scale;
  }
  MarkWorldDirty();
  object_->OnParentChanged();
}

bool Node::IsChildOf(const Node& ancestor) const {
  for (const Node* n = parent_; n != nullptr; n = n->parent_) {
    if (n == &ancestor) return true;
  }
  return false;
}

Node& Node::root() {
  Node* n = this;
  while (n->parent_ != nullptr) n = n->parent_;
  return *n;
}

void MovedNodes::Watch(Node& node) {
  if (node.movedList_ != nullptr && node.movedList_ != this) return;
  if (node.watchCount_++ > 0) return;
  node.movedList_ = this;
  ++watched_;
  // A change above a node whose world pose is stale stops at the stale ancestor; from a
  // clean pose every change reaches it.
  (void)node.localToWorld();
  // Room for every watched node besides the entries listed now, so a move never allocates.
  std::size_t room = nodes_.size() + watched_;
  if (nodes_.capacity() < room) nodes_.reserve(std::max(2 * nodes_.capacity(), room));
}

void MovedNodes::Unwatch(Node& node) {
  if (node.movedList_ != this || --node.watchCount_ > 0) return;
  if (node.movedSlot_ >= 0) nodes_[static_cast<std::size_t>(node.movedSlot_)] = nullptr;
  node.movedSlot_ = -1;
  node.movedList_ = nullptr;
  node.watchCount_ = 0;
  --watched_;
}

void MovedNodes::Add(Node& node) {
  if (node.movedList_ == this && node.movedSlot_ < 0) Push(node);
}

void MovedNodes::Push(Node& node) {
  node.movedSlot_ = static_cast<int>(nodes_.size());
  nodes_.push_back(&node);
}

}  // namespace engine
