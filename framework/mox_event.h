#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

// An ordered list of callbacks, raised on the main thread.
//
// Subscribing appends; unsubscribing removes the most recent subscription of the same callback
// on the same object, and does nothing if there is none. A raise calls the callbacks that were
// subscribed when it began, in subscription order: a callback added during a raise is first
// called by the next raise that begins after it, and one removed during a raise is still called
// by the raises already running. Raises may nest.
//
// Callbacks are member functions bound to an object, named by member pointer:
//   event.Subscribe<&Listener::OnThing>(listener);
//   event.Unsubscribe<&Listener::OnThing>(listener);
// A virtual member dispatches to the object's override. Free and static functions subscribe
// with no object: event.Subscribe<&OnThing>().
//
// A raise allocates nothing and copies nothing but the payload: it walks a vector of
// {object, thunk} pairs. The event stores plain pointers to its subscribers, so a subscriber
// must unsubscribe before it is destroyed (behaviours do so when disabled).
template <class... Args>
class MoxEvent {
  static_assert((!std::is_rvalue_reference_v<Args> && ...),
                "MoxEvent: an rvalue reference payload would be moved from by the first "
                "subscriber; use a value or a const reference");

  // Small trivially copyable payloads reach each callback in registers; anything larger goes
  // by const reference, so a raise copies a payload once, not once per subscriber. References
  // pass as they are, and their type is never inspected: it may still be incomplete.
  template <class T, bool = std::is_reference_v<T>>
  struct PassAs {
    using type = T;
  };
  template <class T>
  struct PassAs<T, false> {
    using type = std::conditional_t<
        std::is_trivially_copyable_v<T> && sizeof(T) <= 2 * sizeof(void*), T, const T&>;
  };
  template <class T>
  using Pass = typename PassAs<T>::type;

  template <class Signature, class Class>
  static std::type_identity<Class> ClassOf(Signature Class::*);
  template <auto Member>
  using MemberClass = typename decltype(ClassOf(Member))::type;

 public:
  MoxEvent() = default;
  MoxEvent(const MoxEvent&) = delete;
  MoxEvent& operator=(const MoxEvent&) = delete;

  template <auto Member, class Object>
    requires std::is_member_function_pointer_v<decltype(Member)> &&
             std::is_invocable_v<decltype(Member), Object&, Pass<Args>&...>
  void Subscribe(Object& object) {
    subscribers_.push_back({TargetOf<Member>(object), &CallMember<Member>});
  }

  template <auto Member, class Object>
    requires std::is_member_function_pointer_v<decltype(Member)> &&
             std::is_invocable_v<decltype(Member), Object&, Pass<Args>&...>
  void Unsubscribe(Object& object) {
    Remove(TargetOf<Member>(object), &CallMember<Member>);
  }

  template <auto Function>
    requires(!std::is_member_pointer_v<decltype(Function)>) &&
            std::is_invocable_v<decltype(Function), Pass<Args>&...>
  void Subscribe() {
    subscribers_.push_back({nullptr, &CallFunction<Function>});
  }

  template <auto Function>
    requires(!std::is_member_pointer_v<decltype(Function)>) &&
            std::is_invocable_v<decltype(Function), Pass<Args>&...>
  void Unsubscribe() {
    Remove(nullptr, &CallFunction<Function>);
  }

  // Always inlined: the common raise is a loop the size of a range-for, and a call around it
  // would cost more than a one-subscriber raise does.
  [[gnu::always_inline]] void Raise(Args... args) {
    // Subscriptions added during this raise land past `count`; removals only stamp their entry,
    // so indices stay valid until the outermost raise ends and compacts the list. A callback
    // may grow the vector, so each entry is read afresh and before its call.
    const std::size_t count = subscribers_.size();
    if (count == 0) return;
    if (pendingRemovals_ != 0) [[unlikely]] {
      RaiseSkippingRemoved(count, args...);
      return;
    }
    RaiseScope scope(*this);
    std::size_t i = 0;
    do {
      const Subscriber& subscriber = subscribers_[i];
      subscriber.thunk(subscriber.object, args...);
    } while (++i != count);
  }

  bool empty() const { return size() == 0; }
  std::size_t size() const { return subscribers_.size() - pendingRemovals_; }

  void Clear() {
    if (raiseDepth_ == 0) {
      subscribers_.clear();
      return;
    }
    for (std::size_t i = 0; i < subscribers_.size(); ++i) {
      if (RemovalOrdinal(i) == LIVE) MarkRemoved(i);
    }
  }

 private:
  using Thunk = void (*)(void*, Pass<Args>...);

  struct Subscriber {
    void* object;
    Thunk thunk;
  };

  static constexpr std::size_t LIVE = SIZE_MAX;

  // Counts the raises running; the outermost one compacts the list when it ends, also when a
  // callback throws.
  class RaiseScope {
   public:
    explicit RaiseScope(MoxEvent& event) : event_(event) { ++event_.raiseDepth_; }
    ~RaiseScope() {
      if (--event_.raiseDepth_ == 0 && event_.pendingRemovals_ != 0) [[unlikely]] {
        event_.Compact();
      }
    }
    RaiseScope(const RaiseScope&) = delete;
    RaiseScope& operator=(const RaiseScope&) = delete;

   private:
    MoxEvent& event_;
  };

  // The identity of a member subscription is the member's own class subobject, so the same
  // object reached through a derived or a base reference matches itself.
  template <auto Member, class Object>
  static void* TargetOf(Object& object) {
    const MemberClass<Member>* target = std::addressof(object);
    return const_cast<void*>(static_cast<const void*>(target));
  }

  // One thunk per member: its address names the member when unsubscribing (so the binaries must
  // not be linked with identical-code folding that merges functions whose address is taken).
  template <auto Member>
  static void CallMember(void* object, Pass<Args>... args) {
    static_cast<void>((static_cast<MemberClass<Member>*>(object)->*Member)(args...));
  }

  template <auto Function>
  static void CallFunction(void*, Pass<Args>... args) {
    static_cast<void>(std::invoke(Function, args...));
  }

  // The rare paths stay out of line, away from the inlined raise.

  // A raise nested in one whose callbacks removed entries: those removals predate this raise.
  [[gnu::noinline]] void RaiseSkippingRemoved(std::size_t count, Pass<Args>... args) {
    const std::size_t removedBefore = pendingRemovals_;
    RaiseScope scope(*this);
    for (std::size_t i = 0; i < count; ++i) {
      if (RemovalOrdinal(i) <= removedBefore) continue;
      const Subscriber& subscriber = subscribers_[i];
      subscriber.thunk(subscriber.object, args...);
    }
  }

  void Remove(void* object, Thunk thunk) {
    for (std::size_t i = subscribers_.size(); i-- > 0;) {
      Subscriber& subscriber = subscribers_[i];
      if (subscriber.object != object || subscriber.thunk != thunk || RemovalOrdinal(i) != LIVE) {
        continue;
      }
      if (raiseDepth_ == 0) {
        subscribers_.erase(subscribers_.begin() + static_cast<std::ptrdiff_t>(i));
      } else {
        MarkRemoved(i);
      }
      return;
    }
  }

  // Removal ordinals live beside the list, not in it, so a raise walks 16-byte entries. Entries
  // past the end of `removalOrdinals_` are live.
  std::size_t RemovalOrdinal(std::size_t index) const {
    return index < removalOrdinals_.size() ? removalOrdinals_[index] : LIVE;
  }

  void MarkRemoved(std::size_t index) {
    if (removalOrdinals_.size() <= index) removalOrdinals_.resize(subscribers_.size(), LIVE);
    removalOrdinals_[index] = ++pendingRemovals_;
  }

  [[gnu::noinline]] void Compact() {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < subscribers_.size(); ++i) {
      if (RemovalOrdinal(i) == LIVE) subscribers_[kept++] = subscribers_[i];
    }
    subscribers_.resize(kept);
    removalOrdinals_.clear();
    pendingRemovals_ = 0;
  }

  std::vector<Subscriber> subscribers_;
  // For each entry removed during the current outermost raise: the how-many-th removal it was.
  std::vector<std::size_t> removalOrdinals_;
  std::size_t pendingRemovals_ = 0;
  int raiseDepth_ = 0;
};
