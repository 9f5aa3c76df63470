#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <vector>

#include "engine/component.h"
#include "engine/hook_mask.h"

namespace engine {

// What a world needs to keep the instances of one concrete component class side by side in
// its blocks (ComponentBlocks) and to call a per-step hook on a run of them in one loop. One
// per class, process-wide, made the first time the class is added or registered.
struct ComponentClass {
  // Called by a pass at the first entry of a run of this class in its hook list: calls the
  // hook of every live, awake entry from `index` on while the entries are of this class, and
  // leaves `index` at the first that is not (or at the end).
  using RunFn = void (*)(std::vector<Component*>& entries, std::size_t& index);

  std::uint16_t id = 0;  // 0: the table is full; the class is made on the heap
  std::size_t size = 0;
  std::size_t align = 0;
  // Default construction into a slot; null when the class has no default constructor.
  Component* (*construct)(void* slot) = nullptr;
  // By listed hook; null for a hook the class does not override, and for the pause hook.
  RunFn runs[LISTED_HOOKS] = {};
};

namespace detail {

constexpr std::size_t MAX_COMPONENT_CLASSES = 4096;

// By id; entry 0 is never used. Filled as classes are first used, never emptied.
inline const ComponentClass* componentClasses[MAX_COMPONENT_CLASSES] = {};

// Gives the class its id and enters it in the table (id 0 when the table is full).
std::uint16_t EnrolComponentClass(ComponentClass& componentClass);

// Classes that can live in blocks: made whole in a slot, reached from Component by a plain
// cast (Component is not a virtual base).
template <class T>
constexpr bool STORABLE_BY_CLASS =
    std::is_base_of_v<Component, T> && !std::is_abstract_v<T> && alignof(T) <= 4096 &&
    requires(Component* c) { static_cast<T*>(c); };

// The per-class loops. A hook the class declares public is called by its qualified name (no
// virtual call, inlined where its body is visible); a protected or private one through the
// virtual call, which is always the same target within a run.
template <class T>
struct ClassRuns {
  template <HookId HOOK>
  static void Call(Component& c) {
    T& t = static_cast<T&>(c);
    if constexpr (HOOK == PHYSICS_STEP_HOOK) {
      if constexpr (requires { t.T::OnPhysicsStep(); }) {
        t.T::OnPhysicsStep();
      } else {
        c.OnPhysicsStep();
      }
    } else if constexpr (HOOK == FRAME_HOOK) {
      if constexpr (requires { t.T::OnFrame(); }) {
        t.T::OnFrame();
      } else {
        c.OnFrame();
      }
    } else {
      static_assert(HOOK == AFTER_FRAME_HOOK);
      if constexpr (requires { t.T::OnAfterFrame(); }) {
        t.T::OnAfterFrame();
      } else {
        c.OnAfterFrame();
      }
    }
  }

  template <HookId HOOK>
  static void Run(std::vector<Component*>& entries, std::size_t& index) {
    const std::uint16_t id = entries[index]->classId_;
    for (; index < entries.size(); ++index) {
      Component* c = entries[index];
      if (c->classId_ != id) return;
      if (c->live_ && !c->asleep_) Call<HOOK>(*c);
    }
  }

  static Component* Construct(void* slot) {
    T* made = ::new (slot) T();
    Component& c = *made;
    c.hooks_ = HookMaskOf<T>();
    return &c;
  }

  static ComponentClass Describe() {
    ComponentClass out;
    out.size = sizeof(T);
    out.align = alignof(T);
    if constexpr (std::is_default_constructible_v<T>) out.construct = &Construct;
    constexpr std::uint8_t hooks = HookMaskOf<T>();
    if constexpr ((hooks & HookBit(PHYSICS_STEP_HOOK)) != 0) out.runs[PHYSICS_STEP_HOOK] = &Run<PHYSICS_STEP_HOOK>;
    if constexpr ((hooks & HookBit(FRAME_HOOK)) != 0) out.runs[FRAME_HOOK] = &Run<FRAME_HOOK>;
    if constexpr ((hooks & HookBit(AFTER_FRAME_HOOK)) != 0) out.runs[AFTER_FRAME_HOOK] = &Run<AFTER_FRAME_HOOK>;
    return out;
  }
};

}  // namespace detail

// The class record of T, made and enrolled on first use.
template <class T>
const ComponentClass& ComponentClassOf() {
  static_assert(detail::STORABLE_BY_CLASS<T>);
  static ComponentClass record = detail::ClassRuns<T>::Describe();
  static const std::uint16_t id [[maybe_unused]] = detail::EnrolComponentClass(record);
  return record;
}

}  // namespace engine
