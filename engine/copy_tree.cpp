#include <cxxabi.h>

#include <cstdlib>
#include <unordered_map>

#include "engine/log.h"
#include "engine/object.h"
#include "engine/scene_file.h"
#include "engine/type_registry.h"
#include "engine/world.h"

namespace engine {
namespace {

// Originals inside the copied tree map to their copies; a component that could not be copied
// maps to null; everything outside the tree maps to itself.
class TreeRemap final : public RefRemap {
 public:
  Object* Map(Object* original) const override {
    auto it = objects.find(original);
    return it == objects.end() ? original : it->second;
  }
  Component* Map(Component* original) const override {
    auto it = components.find(original);
    return it == components.end() ? original : it->second;
  }
  std::unordered_map<const Object*, Object*> objects;
  std::unordered_map<const Component*, Component*> components;
};

std::string TypeNameOf(const Component& component) {
  const char* mangled = typeid(component).name();
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
  return status == 0 && demangled ? demangled.get() : mangled;
}

struct CopiedComponent {
  const Component* original;
  Component* copy;
  const TypeInfo* type;
};

// Copies one object (not its children) below the copy of its parent.
Object& CopyObject(World& world, const Object& original, Object* parentCopy, TreeRemap& remap,
                   std::vector<CopiedComponent>& copied, std::vector<std::unique_ptr<Object>>& out) {
  auto copy = std::make_unique<Object>(world, original.name());
  copy->SetTag(original.tag());
  copy->SetLayer(original.layer());
  copy->SetActive(original.activeSelf());
  if (parentCopy != nullptr) copy->node().SetParent(&parentCopy->node(), false);
  const Node& from = original.node();
  copy->node().SetLocalPose(from.localPosition(), from.localRotation(), from.localScale());
  remap.objects[&original] = copy.get();
  for (const auto& component : original.components()) {
    if (component->isDestroying()) continue;
    const TypeInfo* type = component->type();
    if (type == nullptr) {
      Log::Error("Instantiate: \"" + original.name() + "\" has a component of the unregistered type " +
                 TypeNameOf(*component) + "; the copy goes without it (" +
                 TypeRegistry::HOW_TYPES_ARE_REGISTERED + ")");
      remap.components[component.get()] = nullptr;
      continue;
    }
    ComponentPtr made = type->Create(world);
    made->SetEnabled(component->enabled());
    Component& attached = copy->AttachUncreated(std::move(made));
    remap.components[component.get()] = &attached;
    copied.push_back({component.get(), &attached, type});
  }
  out.push_back(std::move(copy));
  return *out.back();
}

}  // namespace

std::vector<std::unique_ptr<Object>> CopyObjects(World& world, const std::vector<std::unique_ptr<Object>>& originals) {
  std::vector<std::unique_ptr<Object>> copies;
  std::vector<CopiedComponent> copied;
  TreeRemap remap;
  copies.reserve(originals.size());
  for (const auto& original : originals) {
    const Node* parent = original->node().parent();
    Object* parentCopy = parent != nullptr ? remap.Map(&parent->object()) : nullptr;
    CopyObject(world, *original, parentCopy, remap, copied, copies);
  }
  for (const CopiedComponent& c : copied) {
    for (const FieldInfo& field : c.type->fields()) field.copy(*c.original, *c.copy, remap);
  }
  return copies;
}

std::vector<std::unique_ptr<Object>> CopyTree(World& world, const Object& original) {
  std::vector<std::unique_ptr<Object>> copies;
  std::vector<CopiedComponent> copied;
  TreeRemap remap;
  // Parents before children, depth first in child order; its own stack, as scene data may
  // nest deeper than the call stack goes.
  std::vector<std::pair<const Object*, Object*>> stack{{&original, nullptr}};
  while (!stack.empty()) {
    auto [from, parentCopy] = stack.back();
    stack.pop_back();
    Object& copy = CopyObject(world, *from, parentCopy, remap, copied, copies);
    const auto& children = from->node().children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
      if (!(*it)->object().isDestroying()) stack.emplace_back(&(*it)->object(), &copy);
    }
  }
  // Fields last: a reference may point at any copy in the tree.
  for (const CopiedComponent& c : copied) {
    for (const FieldInfo& field : c.type->fields()) field.copy(*c.original, *c.copy, remap);
  }
  return copies;
}

}  // namespace engine
