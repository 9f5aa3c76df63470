#pragma once

#include <cstdint>
#include <type_traits>

#include "engine/component.h"

namespace engine {

// The hooks the world keeps dispatch lists for, and those it asks for one object at a time.
enum HookId : std::uint8_t {
  PHYSICS_STEP_HOOK,
  FRAME_HOOK,
  AFTER_FRAME_HOOK,
  APPLICATION_PAUSE_HOOK,
  LISTED_HOOKS,  // those below are not listed; components of an object are asked directly
  TRIGGER_BEGIN_HOOK = LISTED_HOOKS,
  TRIGGER_STAY_HOOK,
};

constexpr std::uint8_t HookBit(int hook) { return static_cast<std::uint8_t>(1u << hook); }
constexpr std::uint8_t ALL_HOOKS = 0xFF;

namespace detail {

// Names T's hooks from a class derived from it, so that protected overrides can be named. A
// member pointer's class is the class that declares the member: it is Component exactly when
// nothing between Component and T overrides the hook.
template <class T>
struct HookProbe : T {
  template <class Member>
  static constexpr bool Overridden() {
    return !std::is_same_v<Member, void (Component::*)()> && !std::is_same_v<Member, void (Component::*)(bool)> &&
           !std::is_same_v<Member, void (Component::*)(Component&)>;
  }
  static constexpr std::uint8_t Mask() {
    std::uint8_t mask = 0;
    // A private override cannot be named from here; it counts as an override.
    auto add = [&mask](bool overridden, HookId hook) {
      if (overridden) mask |= HookBit(hook);
    };
    if constexpr (requires { &HookProbe::OnPhysicsStep; }) {
      add(Overridden<decltype(&HookProbe::OnPhysicsStep)>(), PHYSICS_STEP_HOOK);
    } else {
      add(true, PHYSICS_STEP_HOOK);
    }
    if constexpr (requires { &HookProbe::OnFrame; }) {
      add(Overridden<decltype(&HookProbe::OnFrame)>(), FRAME_HOOK);
    } else {
      add(true, FRAME_HOOK);
    }
    if constexpr (requires { &HookProbe::OnAfterFrame; }) {
      add(Overridden<decltype(&HookProbe::OnAfterFrame)>(), AFTER_FRAME_HOOK);
    } else {
      add(true, AFTER_FRAME_HOOK);
    }
    if constexpr (requires { &HookProbe::OnApplicationPause; }) {
      add(Overridden<decltype(&HookProbe::OnApplicationPause)>(), APPLICATION_PAUSE_HOOK);
    } else {
      add(true, APPLICATION_PAUSE_HOOK);
    }
    if constexpr (requires { &HookProbe::OnTriggerBegin; }) {
      add(Overridden<decltype(&HookProbe::OnTriggerBegin)>(), TRIGGER_BEGIN_HOOK);
    } else {
      add(true, TRIGGER_BEGIN_HOOK);
    }
    if constexpr (requires { &HookProbe::OnTriggerStay; }) {
      add(Overridden<decltype(&HookProbe::OnTriggerStay)>(), TRIGGER_STAY_HOOK);
    } else {
      add(true, TRIGGER_STAY_HOOK);
    }
    return mask;
  }
};

}  // namespace detail

// The hooks class T overrides, found at compile time. A final class cannot be probed and
// counts as overriding every hook (it is then only called for nothing).
template <class T>
constexpr std::uint8_t HookMaskOf() {
  static_assert(std::is_base_of_v<Component, T>);
  if constexpr (std::is_final_v<T>) {
    return ALL_HOOKS;
  } else {
    return detail::HookProbe<T>::Mask();
  }
}

}  // namespace engine
