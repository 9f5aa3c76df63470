#pragma once

#include <string>

#include "engine/component.h"
#include "engine/object.h"
#include "engine/ref.h"
#include "engine/result.h"
#include "engine/type_registry.h"

namespace engine {

// A method to call by name on a component, or on the first component of an object that
// publishes it (button clicks stored in scene data).
struct MethodCall {
  Ref<Component> targetComponent;
  Ref<Object> targetObject;  // used when no component is named
  std::string method;

  // The component that would receive the call now (never null), or why there is none: the
  // target is gone or publishes no such method.
  Result<Component*> FindReceiver() const;
  // Calls the method, or says why there is no receiver.
  Result<void> Invoke() const;
};

// Written as {"target": <component or object reference>, "method": "Name"}.
template <>
struct FieldCodec<MethodCall> {
  static std::string TypeName() { return "a method call {\"target\": reference, \"method\": \"Name\"}"; }
  static Result<void> Read(MethodCall& out, const FieldReader& value, LoadContext& context);
  static void Copy(const MethodCall& from, MethodCall& to, const RefRemap& remap);
};

}  // namespace engine
