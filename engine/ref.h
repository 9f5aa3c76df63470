#pragma once

#include <cstdint>
#include <type_traits>
#include <vector>

namespace engine {

namespace detail {

// Every object and component owns one slot; destroying it bumps the slot's generation,
// so every handle to it reads as empty from then on. Slots are reused, generations never.
// Process-wide: a component gets its slot when it is constructed, before it belongs to a world.
struct HandleSlot {
  std::uint32_t generation = 1;
  bool alive = false;
};

class HandleTable {
 public:
  struct Id {
    std::uint32_t index = 0;
    std::uint32_t generation = 0;
  };
  static Id Allocate();
  static void Release(Id id);
  static bool IsAlive(Id id) {
    return id.index < slots_.size() && slots_[id.index].generation == id.generation &&
           slots_[id.index].alive;
  }

 private:
  static inline std::vector<HandleSlot> slots_{HandleSlot{}};  // slot 0 is never alive
  static inline std::vector<std::uint32_t> free_;
};

// Base of everything a Ref can point to.
class Handled {
 public:
  Handled() : handle_(HandleTable::Allocate()) {}
  Handled(const Handled&) = delete;
  Handled& operator=(const Handled&) = delete;
  HandleTable::Id handle() const { return handle_; }

 protected:
  ~Handled() { HandleTable::Release(handle_); }

 private:
  HandleTable::Id handle_;
};

}  // namespace detail

// A checked handle to an object or component that may be destroyed by someone else.
// Copying it is copying three words; asking it is two loads and a compare.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* target) : target_(target), id_(target ? Base(target)->handle() : detail::HandleTable::Id{}) {}
  Ref(T& target) : Ref(&target) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Ref(const Ref<U>& other) : target_(other.get()), id_(target_ ? Base(target_)->handle() : detail::HandleTable::Id{}) {}

  T* get() const { return detail::HandleTable::IsAlive(id_) ? target_ : nullptr; }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }
  bool operator==(const Ref& other) const { return get() == other.get(); }
  bool operator==(std::nullptr_t) const { return get() == nullptr; }
  // True when it pointed at something once, whether or not that still exists.
  bool WasSet() const { return id_.index != 0; }
  void Reset() { *this = Ref(); }

 private:
  static const detail::Handled* Base(const T* target) { return static_cast<const detail::Handled*>(target); }
  T* target_ = nullptr;
  detail::HandleTable::Id id_{};
};

// A Ref to U narrowed to a Ref to T when the target is one; empty otherwise.
template <class T, class U>
Ref<T> RefCast(const Ref<U>& ref) {
  return Ref<T>(dynamic_cast<T*>(ref.get()));
}

}  // namespace engine
