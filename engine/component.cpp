/*
 * Records a component's switches and marks on the component itself and tells the world about them
 * only when its object is already in it. Calls that change nothing return early, so the world does
 * no work for them.
 */
#include "engine/component.h"

#include <typeindex>

#include "engine/log.h"
#include "engine/object.h"
#include "engine/type_registry.h"
#include "engine/world.h"

namespace engine {

void ComponentDeleter::operator()(Component* component) const {
  // Id 0 means the heap. Other components sit inside a chunk of their world's blocks, an address
  // that delete could not free.
  if (component->classId_ == 0) {
    delete component;
  } else {
    component->world_->componentBlocks_.Destroy(*component);
  }
}

Node& Component::node() const { return object_->node(); }
const std::string& Component::name() const { return object_->name(); }

void Component::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  if (object_ != nullptr && object_->inWorld_) world().Refresh(*this);
}

void Component::StartRoutine(Routine routine) {
  Routine::Handle handle = routine.Detach();
  if (!handle) return;
  world().Schedule(handle, *this);
}

void Component::Destroy() {
  if (destroying_) return;
  destroying_ = true;
  if (object_ != nullptr && object_->inWorld_) world().anyMarkedForDestroy_ = true;
}

void Component::Sleep() {
  if (asleep_) return;
  asleep_ = true;
  if (object_ != nullptr && object_->inWorld_) world().hookLists_.Changed(*this);
}

void Component::Wake() {
  if (!asleep_) return;
  asleep_ = false;
  if (object_ != nullptr && object_->inWorld_) world().hookLists_.Changed(*this, true);
}

// typeid of the dereferenced pointer names the most derived class, so this works from a base
// reference.
const TypeInfo* Component::type() const { return TypeRegistry::Find(std::type_index(typeid(*this))); }

bool Component::CallMethod(std::string_view methodName) {
  const TypeInfo* info = type();
  const MethodInfo* method = info ? info->FindMethod(methodName) : nullptr;
  if (method == nullptr) return false;
  method->call(*this);
  return true;
}

}  // namespace engine
