/*
 * Copies live objects in two phases. A plan first numbers the originals and their components and
 * indexes them by address; Copy then makes one object per planned entry and fills component fields
 * at the end. A copy has the same index as its original, which is how Remap turns a reference to a
 * planned original into one to its copy. The plan keeps raw pointers to the originals, so they
 * must stay alive until Copy returns.
 */
#include <cxxabi.h>

#include <cstdlib>

#include "engine/copy_plan.h"
#include "engine/log.h"
#include "engine/object.h"
#include "engine/scene_file.h"
#include "engine/type_registry.h"
#include "engine/world.h"

namespace engine {
namespace {

// Names the component's dynamic type for messages, falling back to the mangled name when
// demangling fails.
std::string TypeNameOf(const Component& component) {
  const char* mangled = typeid(component).name();
  int status = 0;
  // __cxa_demangle allocates its result with malloc, so it has to be released with free rather
  // than delete.
  std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
  return status == 0 && demangled ? demangled.get() : mangled;
}

}  // namespace

// Originals in the plan map to this copy's objects and components (a component that could not
// be copied to null); everything outside maps to itself.
class CopyPlan::Remap final : public RefRemap {
 public:
  Remap(const CopyPlan& plan, const std::vector<Object*>& objects, const std::vector<Component*>& components)
      : plan_(plan), objects_(objects), components_(components) {}
  Object* Map(Object* original) const override {
    auto it = plan_.objectIndex_.find(original);
    return it == plan_.objectIndex_.end() ? original : objects_[it->second];
  }
  Component* Map(Component* original) const override {
    auto it = plan_.componentIndex_.find(original);
    return it == plan_.componentIndex_.end() ? original : components_[it->second];
  }

 private:
  // Held by reference: the plan and both arrays must outlive the remap.
  const CopyPlan& plan_;
  const std::vector<Object*>& objects_;
  const std::vector<Component*>& components_;
};

// Appends the object's components as one unbroken run, which Copy walks by first index and count.
// With 5 components planned so far and an object with 3, one of them being destroyed, the run
// starts at 5 and counts 2.
void CopyPlan::Add(const Object& original, std::uint32_t parent) {
  const auto index = static_cast<std::uint32_t>(objects_.size());
  objects_.push_back({&original, parent, static_cast<std::uint32_t>(components_.size()), 0});
  PlannedObject& planned = objects_.back();
  objectIndex_.emplace(&original, index);
  for (const auto& component : original.components()) {
    if (component->isDestroying()) continue;
    componentIndex_.emplace(component.get(), static_cast<std::uint32_t>(components_.size()));
    components_.push_back({component.get(), component->type()});
    ++planned.componentCount;
  }
}

// A parent is found only if it stands earlier in the list, so parents must come before their
// children. With a parent outside the list or later in it, the object is planned with NO_PARENT.
CopyPlan CopyPlan::OfObjects(const std::vector<std::unique_ptr<Object>>& originals) {
  CopyPlan plan;
  plan.objects_.reserve(originals.size());
  for (const auto& original : originals) {
    const Node* parent = original->node().parent();
    std::uint32_t parentIndex = NO_PARENT;
    if (parent != nullptr) {
      auto it = plan.objectIndex_.find(&parent->object());
      if (it != plan.objectIndex_.end()) parentIndex = it->second;
    }
    plan.Add(*original, parentIndex);
  }
  return plan;
}

CopyPlan CopyPlan::OfTree(const Object& root) {
  CopyPlan plan;
  // Parents before children, depth first in child order; its own stack, as scene data may
  // nest deeper than the call stack goes.
  std::vector<std::pair<const Object*, std::uint32_t>> stack{{&root, NO_PARENT}};
  while (!stack.empty()) {
    // Copied out rather than bound by reference, as pop_back destroys the element.
    auto [from, parent] = stack.back();
    stack.pop_back();
    const auto index = static_cast<std::uint32_t>(plan.objects_.size());
    plan.Add(*from, parent);
    const auto& children = from->node().children();
    // Pushed in reverse because the last one pushed is popped first: for children A and B, A and
    // all below it are planned before B.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
      // Skipping a child skips its whole subtree, as its own children are never pushed.
      if (!(*it)->object().isDestroying()) stack.emplace_back(&(*it)->object(), index);
    }
  }
  return plan;
}

std::vector<std::unique_ptr<Object>> CopyPlan::Copy(World& world) const {
  std::vector<std::unique_ptr<Object>> copies;
  copies.reserve(objects_.size());
  std::vector<Object*> objectCopies(objects_.size());
  std::vector<Component*> componentCopies(components_.size(), nullptr);
  for (std::size_t i = 0; i < objects_.size(); ++i) {
    const PlannedObject& planned = objects_[i];
    const Object& original = *planned.original;
    auto copy = std::make_unique<Object>(world, original.name());
    copy->SetTag(original.tag());
    copy->SetLayer(original.layer());
    copy->SetActive(original.activeSelf());
    // A parent's index is lower than its child's, so its copy already exists here.
    if (planned.parent != NO_PARENT) copy->node().SetParent(&objectCopies[planned.parent]->node(), false);
    const Node& from = original.node();
    copy->node().SetLocalPose(from.localPosition(), from.localRotation(), from.localScale());
    for (std::uint32_t k = planned.firstComponent; k < planned.firstComponent + planned.componentCount; ++k) {
      const PlannedComponent& component = components_[k];
      if (component.type == nullptr) {
        Log::Error("Instantiate: \"" + original.name() + "\" has a component of the unregistered type " +
                   TypeNameOf(*component.original) + "; the copy goes without it (" +
                   TypeRegistry::HOW_TYPES_ARE_REGISTERED + ")");
        // The null left in componentCopies makes references to this component null and keeps the
        // field pass away from it.
        continue;
      }
      ComponentPtr made = component.type->Create(world);
      made->SetEnabled(component.original->enabled());
      componentCopies[k] = &copy->AttachUncreated(std::move(made));
    }
    objectCopies[i] = copy.get();
    copies.push_back(std::move(copy));
  }
  // Fields last: a reference may point at any copy in the tree.
  const Remap remap(*this, objectCopies, componentCopies);
  for (std::size_t k = 0; k < components_.size(); ++k) {
    if (componentCopies[k] == nullptr) continue;
    // The type is not null here, since components without one got no copy and were skipped above.
    for (const FieldInfo& field : components_[k].type->fields()) field.copy(*components_[k].original, *componentCopies[k], remap);
  }
  return copies;
}

std::vector<std::unique_ptr<Object>> CopyTree(World& world, const Object& original) {
  return CopyPlan::OfTree(original).Copy(world);
}

std::vector<std::unique_ptr<Object>> CopyObjects(World& world, const std::vector<std::unique_ptr<Object>>& originals) {
  return CopyPlan::OfObjects(originals).Copy(world);
}

}  // namespace engine
