#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/component.h"
#include "engine/component_class.h"
#include "engine/hook_mask.h"
#include "engine/node.h"
#include "engine/ref.h"

namespace engine {

class World;

// A scene object: a name, a tag, a layer (0-31), an active flag, a node and components.
// Objects are made and owned by the world (World::CreateObject, scene loads, template copies).
class Object : public detail::Handled {
 public:
  Object(World& world, std::string name);
  ~Object();

  World& world() const { return *world_; }
  Node& node() { return node_; }
  const Node& node() const { return node_; }

  const std::string& name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  const std::string& tag() const { return tag_; }
  void SetTag(std::string tag) { tag_ = std::move(tag); }
  bool CompareTag(std::string_view tag) const { return tag_ == tag; }
  int layer() const { return layer_; }
  void SetLayer(int layer);

  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const { return activeInHierarchy_; }
  // Switching off disables every component below (their OnDisable runs) and drops the
  // routines they host; switching on enables them again (creating those never created).
  void SetActive(bool active);

  // Adds a component; when the object is active it is created and enabled inside this call.
  // It is made in the world's blocks for its class (component_blocks.h).
  template <class T, class... Args>
  T& AddComponent(Args&&... args) {
    T* made = nullptr;
    if constexpr (detail::STORABLE_BY_CLASS<T>) {
      const ComponentClass& componentClass = ComponentClassOf<T>();
      if (componentClass.id != 0) {
        void* slot = AllocateSlot(componentClass);
        try {
          made = ::new (slot) T(std::forward<Args>(args)...);
        } catch (...) {
          ReleaseSlot(componentClass, slot);
          throw;
        }
        AdoptSlot(*made, componentClass);
      }
    }
    if (made == nullptr) made = new T(std::forward<Args>(args)...);
    static_cast<Component&>(*made).hooks_ = HookMaskOf<T>();
    Attach(ComponentPtr(made));
    return *made;
  }
  // For loaders: adds without creating; the world creates it when the batch enters.
  Component& AttachUncreated(ComponentPtr component);

  template <class T>
  T* GetComponent() const {
    for (const auto& c : components_) {
      if (c->destroying_) continue;
      if (auto* t = dynamic_cast<T*>(c.get())) return t;
    }
    return nullptr;
  }
  template <class T>
  std::vector<T*> GetComponents() const {
    std::vector<T*> out;
    for (const auto& c : components_) {
      if (c->destroying_) continue;
      if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    }
    return out;
  }
  // This object first, then its descendants depth first; inactive ones only when asked.
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const {
    T* found = nullptr;
    VisitTree(includeInactive, [&found](const Object& o) {
      found = o.GetComponent<T>();
      return found == nullptr;
    });
    return found;
  }
  template <class T>
  std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
    std::vector<T*> out;
    VisitTree(includeInactive, [&out](const Object& o) {
      for (T* t : o.GetComponents<T>()) out.push_back(t);
      return true;
    });
    return out;
  }
  template <class T>
  T* GetComponentInParent() const {
    for (const Node* n = &node_; n != nullptr; n = n->parent()) {
      if (T* t = n->object().GetComponent<T>()) return t;
    }
    return nullptr;
  }
  const std::vector<ComponentPtr>& components() const { return components_; }

  // Finds a descendant by name (a "/"-separated path of names below this object).
  Object* FindChild(std::string_view path) const;

  // Destroys this object and everything below it at the end of the frame.
  void Destroy();
  bool isDestroying() const { return destroying_; }

  // Survives single scene loads (the whole tree of its root does).
  void KeepAlive();
  bool isKeptAlive() const;

  Ref<Object> ref() { return Ref<Object>(this); }

 private:
  friend class World;
  friend class Node;
  friend class Component;

  void Attach(ComponentPtr component);
  void* AllocateSlot(const ComponentClass& componentClass);
  void ReleaseSlot(const ComponentClass& componentClass, void* slot);
  void AdoptSlot(Component& component, const ComponentClass& componentClass);
  void OnParentChanged();
  void RefreshActiveInHierarchy();
  // Depth first, children in order; its own stack, as scene data may nest deeper than the
  // call stack goes.
  template <class F>
  void VisitTree(bool includeInactive, F&& visit) const {
    if (!includeInactive && !activeInHierarchy_) return;
    if (!visit(*this) || node_.children().empty()) return;
    std::vector<const Object*> stack;
    auto pushChildren = [&stack, includeInactive](const Object& o) {
      const auto& children = o.node_.children();
      for (auto it = children.rbegin(); it != children.rend(); ++it) {
        const Object& child = (*it)->object();
        if (includeInactive || child.activeSelf_) stack.push_back(&child);
      }
    };
    pushChildren(*this);
    while (!stack.empty()) {
      const Object& o = *stack.back();
      stack.pop_back();
      if (!visit(o)) return;
      pushChildren(o);
    }
  }

  World* world_;
  Node node_;
  std::string name_;
  std::string tag_ = "Untagged";
  int layer_ = 0;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = false;  // false until it enters the world
  bool inWorld_ = false;
  bool destroying_ = false;
  bool keptAlive_ = false;
  std::vector<ComponentPtr> components_;
};

template <class T>
T* Component::GetComponent() const {
  return object_->GetComponent<T>();
}

}  // namespace engine
