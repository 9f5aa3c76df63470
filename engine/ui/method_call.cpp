/*
 * Ties a method name from scene data to a component that publishes it. Reading stores a component
 * or an object as the target without checking the method; the receiver is looked up by name at
 * each check or call, and failures come back as errors then. Copying passes the target through the
 * remap, so a call within a copied tree points at the copy.
 */
#include "engine/ui/method_call.h"

namespace engine {
namespace {
bool Publishes(const Component& component, const std::string& method) {
  const TypeInfo* type = component.type();
  return type != nullptr && type->FindMethod(method) != nullptr;
}

std::string TypeNameOf(const Component& component) {
  const TypeInfo* type = component.type();
  return type != nullptr ? type->name() : std::string("an unregistered component");
}
}  // namespace

Result<Component*> MethodCall::FindReceiver() const {
  auto fail = [](std::string reason) -> Result<Component*> { return Error{std::move(reason)}; };
  // A component target is final: if it lacks the method, neither its siblings nor `targetObject`
  // are tried.
  if (Component* component = targetComponent.get()) {
    if (component->isDestroying()) return fail("the target component was destroyed");
    if (Publishes(*component, method)) return component;
    return fail(TypeNameOf(*component) + " on \"" + component->name() + "\" publishes no method \"" + method +
                "\"");
  }
  if (Object* object = targetObject.get()) {
    if (object->isDestroying()) return fail("the target object \"" + object->name() + "\" was destroyed");
    for (const auto& component : object->components()) {
      // The first live match in component order wins; a later component publishing the same method
      // is not called.
      if (!component->isDestroying() && Publishes(*component, method)) return component.get();
    }
    return fail("no component on \"" + object->name() + "\" publishes method \"" + method + "\"");
  }
  // Both references are empty here; WasSet tells a target that is gone from one never given.
  if (targetComponent.WasSet() || targetObject.WasSet()) return fail("the target was destroyed");
  return fail("no target is set");
}

Result<void> MethodCall::Invoke() const {
  Result<Component*> receiver = FindReceiver();
  if (!receiver) return Error{receiver.error()};
  (*receiver)->CallMethod(method);  // found because it publishes the method
  return {};
}

Result<void> FieldCodec<MethodCall>::Read(MethodCall& out, const FieldReader& value, LoadContext& context) {
  const std::string accepted = "expected {\"target\": <component or object reference>, \"method\": \"Name\"}";
  if (!value.IsObject()) return Error{accepted + ", got " + value.Kind()};
  std::optional<FieldReader> target = value.Member("target");
  std::optional<FieldReader> method = value.Member("method");
  if (!target) return Error{accepted + "; \"target\" is missing"};
  if (!method) return Error{accepted + "; \"method\" is missing"};
  std::optional<std::string> methodName = method->Text();
  if (!methodName || methodName->empty()) {
    return Error{"method: expected a method name (text), got " + method->Kind()};
  }

  MethodCall result;
  result.method = *methodName;
  // A failed or null component lookup is not yet an error, since the same value may name an
  // object. A null reference passes both lookups, so the call loads without a target and fails
  // only when its receiver is sought.
  Result<Component*> component = context.ResolveComponent(*target);
  if (component && *component != nullptr) {
    result.targetComponent = Ref<Component>(*component);
  } else {
    // Not a component: an object whose components are searched when the call is made.
    Result<Object*> object = context.ResolveObject(*target);
    if (!object) {
      const std::string& componentError = component.error();
      // A reason shared by both lookups is shown once.
      bool same = componentError.empty() || componentError == object.error();
      return Error{"target: " + (same ? object.error() : componentError + "; as an object: " + object.error())};
    }
    result.targetObject = Ref<Object>(*object);
  }
  out = std::move(result);
  return {};
}

void FieldCodec<MethodCall>::Copy(const MethodCall& from, MethodCall& to, const RefRemap& remap) {
  Component* component = from.targetComponent.get();
  Object* object = from.targetObject.get();
  // An empty reference stays null and skips the remap.
  to.targetComponent = Ref<Component>(component != nullptr ? remap.Map(component) : nullptr);
  to.targetObject = Ref<Object>(object != nullptr ? remap.Map(object) : nullptr);
  to.method = from.method;
}

}  // namespace engine
