#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/ref.h"

namespace engine {

class Component;
class Object;
class Node;
class World;
class Routine;
class TypeInfo;
class ComponentBlocks;
class AssetCache;
namespace detail {
template <class T>
struct ClassRuns;
}

// Frees a component where it was made: in its world's blocks for its class (ComponentBlocks)
// or on the heap. A plain std::unique_ptr of a component converts to it.
struct ComponentDeleter {
  ComponentDeleter() = default;
  template <class U>
  ComponentDeleter(std::default_delete<U>) {}  // NOLINT: implicit on purpose
  void operator()(Component* component) const;
};
using ComponentPtr = std::unique_ptr<Component, ComponentDeleter>;

// Base of everything attached to an object. Hooks are empty by default and named after the
// moment the world calls them; a component overrides only what it uses.
class Component : public detail::Handled {
 public:
  Component() = default;
  virtual ~Component() = default;

  Object& object() const { return *object_; }
  Node& node() const;
  // Kept here as well as on the object: per-frame hooks reach the world (time, input) without
  // touching the object.
  World& world() const { return *world_; }
  const std::string& name() const;

  // The component's own switch; it receives callbacks only while enabled and its object is
  // active in the hierarchy.
  bool enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  bool isActiveAndEnabled() const { return live_; }

  // Every kind of callback runs lower orders first, then in creation order.
  virtual int ExecutionOrder() const { return 0; }

  // Called when the component's fields have been read from a scene or template file (also
  // when the file is only checked): a component that draws assets says how (AssetCache::NoteUses).
  virtual void NoteAssetUses(AssetCache& /*assets*/) const {}

  template <class T>
  T* GetComponent() const;

  // Starts a routine hosted by this component: it runs up to its first wait inside this call
  // and stops for good when this component's object is destroyed or deactivated.
  void StartRoutine(Routine routine);

  // Removes this component at the end of the frame.
  void Destroy();
  bool isDestroying() const { return destroying_; }

  // The registered type of this component (name, fields, methods); null if unregistered.
  const TypeInfo* type() const;

  // Calls a method the component's type publishes for data (animation events, buttons).
  // Returns false when the type has no such method.
  bool CallMethod(std::string_view methodName);

  // Whether the per-step hooks (OnPhysicsStep, OnFrame, OnAfterFrame) skip this component
  // while it is idle.
  bool isAsleep() const { return asleep_; }

 protected:
  // An idle component (nothing to simulate, nothing to play) leaves the per-step hooks until
  // it is woken; everything else (enabling, routines, trigger hooks) goes on as before. Wake
  // puts it back where it was: a pass that has not reached it yet calls it.
  void Sleep();
  void Wake();

  virtual void OnCreate() {}
  virtual void OnEnable() {}
  virtual void OnDisable() {}
  // The world calls the hooks below only for classes that override them (found when the class
  // registers or is added); calling one of these defaults from an override does nothing.
  virtual void OnStart() {}
  virtual void OnFrame() {}
  virtual void OnAfterFrame() {}
  virtual void OnPhysicsStep() {}
  virtual void OnTriggerBegin(Component& /*otherCollider*/) {}
  virtual void OnTriggerStay(Component& /*otherCollider*/) {}
  virtual void OnApplicationPause(bool /*paused*/) {}
  virtual void OnDestroy() {}

 private:
  friend class World;
  friend class Object;
  friend class HookLists;
  friend class TypeRegistry;
  friend class ComponentBlocks;
  friend struct ComponentDeleter;
  template <class T>
  friend struct detail::ClassRuns;

  Object* object_ = nullptr;
  World* world_ = nullptr;  // the object's
  std::uint64_t sequence_ = 0;
  int order_ = 0;
  int routineCount_ = 0;
  // The world's hook lists (hook_lists.h): the hooks its class overrides, the lists holding it
  // and the lists it waits to join.
  std::uint8_t hooks_ = 0xFF;
  std::uint8_t listed_ = 0;
  std::uint8_t joining_ = 0;
  // Its class among those stored by class (component_class.h); 0: made on the heap.
  std::uint16_t classId_ = 0;
  bool asleep_ = false;
  bool enabled_ = true;
  bool created_ = false;
  bool started_ = false;
  bool live_ = false;  // enabled, object active, OnEnable delivered
  bool destroying_ = false;
};

}  // namespace engine
