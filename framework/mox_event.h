#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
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
//
// Subscribing and unsubscribing cost the same whatever the number of subscribers, so tearing
// down thousands of them stays linear. A removal looks at the newest few entries first; an
// older subscription is found through an index keyed by {object, thunk}, made at the first
// such removal on a long list. A removal only stamps its entry (the newest is dropped at
// once); the list is compacted once stamps are half of it, or by the next raise, whose walk
// costs as much as the compaction.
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
    Add(TargetOf<Member>(object), &CallMember<Member>);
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
    Add(nullptr, &CallFunction<Function>);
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
    if (pendingRemovals_ != 0) [[unlikely]] {
      RaiseWithRemovals(args...);
      return;
    }
    const std::size_t count = subscribers_.size();
    if (count == 0) return;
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
    index_.Release();
    indexed_ = false;
    if (raiseDepth_ == 0) {
      subscribers_.clear();
      entries_.clear();
      pendingRemovals_ = 0;
      return;
    }
    for (Entry& entry : entries_) {
      if (entry.removal == LIVE) entry.removal = ++pendingRemovals_;
    }
  }

 private:
  using Thunk = void (*)(void*, Pass<Args>...);

  struct Subscriber {
    void* object;
    Thunk thunk;
  };

  static constexpr std::size_t LIVE = SIZE_MAX;
  // How many of the newest entries a removal looks at before it turns to the index; the size
  // from which a list has an index (shorter ones are searched whole), and the size below which
  // it is let go again (apart from the first, so that a list near the limit does not make and
  // drop it by turns).
  static constexpr std::size_t RECENT = 16;
  static constexpr std::size_t INDEXED_FROM = 64;
  static constexpr std::size_t UNINDEXED_BELOW = 32;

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

  void Add(void* object, Thunk thunk) {
    const std::uint64_t sequence = ++lastSequence_;
    if (indexed_) index_.Reserve();
    subscribers_.push_back({object, thunk});
    try {
      entries_.push_back({sequence, 0, LIVE});
    } catch (...) {
      subscribers_.pop_back();
      throw;
    }
    if (indexed_) entries_.back().older = index_.Exchange(object, thunk, sequence);
  }

  void Remove(void* object, Thunk thunk) {
    // Most removals take a recent subscription (a component switched off soon after it was
    // switched on): a look at the newest few entries finds it, and the first match from the
    // end is the most recent. On a long list older ones are found through the index, made at
    // the first such removal and kept up from then on.
    const std::size_t size = subscribers_.size();
    const bool useIndex = indexed_ || size >= INDEXED_FROM;
    const std::size_t stop = useIndex && size > RECENT ? size - RECENT : 0;
    std::size_t position = size;
    for (std::size_t i = size; i-- > stop;) {
      if (entries_[i].removal == LIVE && subscribers_[i].object == object && subscribers_[i].thunk == thunk) {
        position = i;
        break;
      }
    }
    if (position == size) {
      if (stop == 0) return;  // every entry was looked at
      if (!indexed_) BuildIndex();
      const std::size_t slot = index_.Probe(object, thunk);
      const std::uint64_t sequence = index_.SequenceAt(slot);
      if (sequence == 0) return;
      position = PositionOf(sequence);
      // The index names a key's newest live subscription; an older one of the same key becomes
      // the newest (removals always take the newest, so every older one is still live).
      index_.ReplaceAt(slot, entries_[position].older);
    } else if (indexed_) {
      index_.ReplaceAt(index_.Probe(object, thunk), entries_[position].older);
    }
    Entry& entry = entries_[position];
    if (raiseDepth_ != 0) {
      entry.removal = ++pendingRemovals_;
      return;
    }
    if (position + 1 == size) {
      subscribers_.pop_back();
      entries_.pop_back();
    } else {
      entry.removal = ++pendingRemovals_;
      if (2 * pendingRemovals_ >= subscribers_.size()) Compact();
    }
    if (!indexed_) return;
    if (subscribers_.size() < UNINDEXED_BELOW) {
      index_.Release();
      indexed_ = false;
    } else {
      index_.ShrinkIfSparse();  // after a crowded level, the index does not stay its size
    }
  }

  [[gnu::noinline]] void BuildIndex() {
    try {
      for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].removal != LIVE) continue;
        index_.Reserve();
        entries_[i].older = index_.Exchange(subscribers_[i].object, subscribers_[i].thunk, entries_[i].sequence);
      }
    } catch (...) {
      index_.Release();  // a half-made index would name the wrong entries
      throw;
    }
    indexed_ = true;
  }

  // Entries stay in subscription order, so their sequences ascend. The window doubles from the
  // newest end, where a subscription made and dropped soon after still is, then a binary search.
  std::size_t PositionOf(std::uint64_t sequence) const {
    std::size_t end = entries_.size();
    std::size_t width = 8;
    while (end > width && entries_[end - width].sequence > sequence) {
      end -= width;
      width *= 2;
    }
    const auto first = entries_.begin() + static_cast<std::ptrdiff_t>(end > width ? end - width : 0);
    return static_cast<std::size_t>(
        std::lower_bound(first, entries_.begin() + static_cast<std::ptrdiff_t>(end), sequence,
                         [](const Entry& entry, std::uint64_t s) { return entry.sequence < s; }) -
        entries_.begin());
  }

  // The rare paths stay out of line, away from the inlined raise.

  [[gnu::noinline]] void RaiseWithRemovals(Pass<Args>... args) {
    // Stamps left by removals outside any raise go first: the compaction costs what the walk
    // does. A nested raise skips the entries removed before it began, and still calls those
    // removed since, as the raise that removed them had begun before.
    if (raiseDepth_ == 0) Compact();
    const std::size_t count = subscribers_.size();
    const std::size_t removedBefore = pendingRemovals_;
    RaiseScope scope(*this);
    for (std::size_t i = 0; i < count; ++i) {
      if (entries_[i].removal <= removedBefore) continue;
      const Subscriber& subscriber = subscribers_[i];
      subscriber.thunk(subscriber.object, args...);
    }
  }

  [[gnu::noinline]] void Compact() {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < subscribers_.size(); ++i) {
      if (entries_[i].removal != LIVE) continue;
      subscribers_[kept] = subscribers_[i];
      entries_[kept] = entries_[i];
      ++kept;
    }
    subscribers_.resize(kept);
    entries_.resize(kept);
    pendingRemovals_ = 0;
  }

  // What a removal needs about each entry, beside the list so that a raise walks 16-byte
  // entries only.
  struct Entry {
    std::uint64_t sequence;  // ascending along the list
    std::uint64_t older;     // the same key's previous live subscription, 0: none (kept while indexed)
    std::size_t removal;     // LIVE, or the how-many-th removal since the last compaction
  };

  // Key {object, thunk} -> sequence of its newest live subscription. Open addressing with
  // linear probing, at most half full; a deletion shifts the following run back, so no
  // tombstones pile up.
  class Index {
   public:
    void Reserve() {
      if (2 * (used_ + 1) > slots_.size()) Grow();
    }
    // Sets the key's sequence; returns the previous one (0: the key was not there).
    std::uint64_t Exchange(void* object, Thunk thunk, std::uint64_t sequence) {
      Slot& slot = slots_[Probe(object, thunk)];
      const std::uint64_t previous = slot.sequence;
      if (previous == 0) ++used_;
      slot = {object, thunk, sequence};
      return previous;
    }
    // The key's slot, or the empty slot where it would go (0 while the index is empty).
    std::size_t Probe(void* object, Thunk thunk) const {
      if (slots_.empty()) return 0;
      const std::size_t mask = slots_.size() - 1;
      std::size_t i = Home(object, thunk);
      while (slots_[i].sequence != 0 && (slots_[i].object != object || slots_[i].thunk != thunk)) i = (i + 1) & mask;
      return i;
    }
    // 0: no key at that slot.
    std::uint64_t SequenceAt(std::size_t slot) const { return slots_.empty() ? 0 : slots_[slot].sequence; }
    // The slot holds a key; sequence 0 deletes it.
    void ReplaceAt(std::size_t hole, std::uint64_t sequence) {
      if (sequence != 0) {
        slots_[hole].sequence = sequence;
        return;
      }
      --used_;
      const std::size_t mask = slots_.size() - 1;
      for (std::size_t next = (hole + 1) & mask; slots_[next].sequence != 0; next = (next + 1) & mask) {
        // A slot may fill the hole when its home is not between the hole and itself.
        const std::size_t home = Home(slots_[next].object, slots_[next].thunk);
        if (((next - home) & mask) >= ((next - hole) & mask)) {
          slots_[hole] = slots_[next];
          hole = next;
        }
      }
      slots_[hole] = {};
    }
    void Release() {
      std::vector<Slot>().swap(slots_);
      used_ = 0;
    }
    // Halves the table when under an eighth of it is used: at least that many removals more
    // before the next halving, so the rehash costs a constant per removal.
    void ShrinkIfSparse() {
      if (slots_.size() <= 16 || 8 * used_ >= slots_.size()) return;
      try {
        Rehash(slots_.size() / 2);
      } catch (const std::bad_alloc&) {
        // Shrinking only saves memory; the table as it is stays right.
      }
    }

   private:
    struct Slot {
      void* object = nullptr;
      Thunk thunk = nullptr;
      std::uint64_t sequence = 0;  // 0: empty
    };

    std::size_t Home(void* object, Thunk thunk) const {
      std::uint64_t h = reinterpret_cast<std::uintptr_t>(object) ^
                        (reinterpret_cast<std::uintptr_t>(thunk) * 0x9E3779B97F4A7C15ull);
      h ^= h >> 29;
      h *= 0xBF58476D1CE4E5B9ull;
      h ^= h >> 32;
      return static_cast<std::size_t>(h) & (slots_.size() - 1);
    }
    void Grow() { Rehash(slots_.empty() ? 8 : 2 * slots_.size()); }
    void Rehash(std::size_t size) {
      std::vector<Slot> old(size);
      old.swap(slots_);
      for (const Slot& slot : old) {
        if (slot.sequence != 0) slots_[Probe(slot.object, slot.thunk)] = slot;
      }
    }

    std::vector<Slot> slots_;
    std::size_t used_ = 0;
  };

  std::vector<Subscriber> subscribers_;
  std::vector<Entry> entries_;  // one per subscriber, same order
  Index index_;  // only while indexed_
  bool indexed_ = false;
  std::uint64_t lastSequence_ = 0;
  std::size_t pendingRemovals_ = 0;
  int raiseDepth_ = 0;
};
