/*
 * Keeps an object's effective active state in step with its parent chain, stores its components
 * and finds descendants by path. SetActive and OnParentChanged both lead to
 * RefreshActiveInHierarchy, which walks the subtree and hands the affected components to the
 * world. Until the object is in the world, activating, attaching and destroying only change fields
 * here.
 */
#include "engine/object.h"

#include "engine/render/step_interpolation.h"
#include "engine/world.h"

namespace engine {

Object::Object(World& world, std::string name) : world_(&world), node_(*this), name_(std::move(name)) {
  // Made inside a physics step: it has no pose before the step to be drawn from.
  StepInterpolation& interpolation = world.stepInterpolation();
  if (interpolation.recording()) interpolation.NoteJump(node_);
}

Object::~Object() = default;

void Object::SetLayer(int layer) { layer_ = layer < 0 ? 0 : (layer > 31 ? 31 : layer); }

void Object::SetActive(bool active) {
  if (activeSelf_ == active) return;
  activeSelf_ = active;
  if (inWorld_) RefreshActiveInHierarchy();
}

void Object::OnParentChanged() {
  if (inWorld_) RefreshActiveInHierarchy();
}

void Object::RefreshActiveInHierarchy() {
  // Collect the components whose liveness changes, then let the world deliver the hooks in
  // execution order.
  std::vector<Component*> changed;
  // Its own stack: scene data may nest deeper than the call stack goes. The order of the
  // walk does not matter, the hooks are sorted below.
  std::vector<std::pair<Object*, bool>> stack;
  Node* parent = node_.parent();
  // A root counts as having an active parent, so its own flag alone decides.
  stack.emplace_back(this, parent == nullptr || parent->object().activeInHierarchy_);
  while (!stack.empty()) {
    // Copied out, since pop_back destroys the entry.
    auto [o, parentActive] = stack.back();
    stack.pop_back();
    bool now = parentActive && o->activeSelf_;
    bool was = o->activeInHierarchy_;
    o->activeInHierarchy_ = now;
    if (now != was) {
      for (auto& c : o->components_) changed.push_back(c.get());
    }
    for (Node* child : o->node_.children()) stack.emplace_back(&child->object(), now);
  }
  // Every flag in the subtree is updated by now, so no hook starts while part of the tree still
  // holds its old state.
  world_->SortForCallbacks(changed);
  world_->CreateAndEnable(changed);
}

void* Object::AllocateSlot(const ComponentClass& componentClass) {
  return world_->componentBlocks_.Allocate(componentClass);
}

void Object::ReleaseSlot(const ComponentClass& componentClass, void* slot) {
  world_->componentBlocks_.Release(componentClass, slot);
}

void Object::AdoptSlot(Component& component, const ComponentClass& componentClass) {
  world_->componentBlocks_.Adopt(component, componentClass, *world_);
}

void Object::Attach(ComponentPtr component) {
  Component& c = AttachUncreated(std::move(component));
  if (inWorld_) {
    world_->Register(c);
    std::vector<Component*> one{&c};
    world_->CreateAndEnable(one);
  }
}

Component& Object::AttachUncreated(ComponentPtr component) {
  component->object_ = this;
  component->world_ = world_;
  components_.push_back(std::move(component));
  return *components_.back();
}

// Takes one name per turn: for "arm/hand" it finds the child arm, then looks for hand below it.
// Among siblings with the same name the first wins, and the others are not tried if the rest of
// the path fails. An empty path gives this object itself.
Object* Object::FindChild(std::string_view path) const {
  const Object* current = this;
  while (!path.empty()) {
    std::size_t slash = path.find('/');
    std::string_view name = path.substr(0, slash);
    const Object* next = nullptr;
    for (const Node* child : current->node_.children()) {
      if (child->object().name_ == name) {
        next = &child->object();
        break;
      }
    }
    if (next == nullptr) return nullptr;
    current = next;
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
  }
  return const_cast<Object*>(current);
}

void Object::Destroy() {
  if (destroying_) return;
  destroying_ = true;
  if (inWorld_) world_->anyMarkedForDestroy_ = true;
}

// The mark goes on the root at the time of the call, and isKeptAlive reads the current root, so
// moving a node under another root can change its answer.
void Object::KeepAlive() { node_.root().object().keptAlive_ = true; }

bool Object::isKeptAlive() const {
  const Node* n = &node_;
  while (n->parent() != nullptr) n = n->parent();
  return n->object().keptAlive_;
}

}  // namespace engine
