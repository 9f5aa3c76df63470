#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/component.h"
#include "engine/component_class.h"
#include "engine/hook_mask.h"

namespace engine {

// A world's dispatch lists: one per listed hook, in callback order (lower execution order
// first, then creation order), and the live components that have not started yet. A
// component is on a hook's list while it is live, started, awake (for the per-step hooks)
// and its class overrides the hook (found when the class registered, see hook_mask.h).
//
// Each pass walks the list of its hook as it stood when the pass began: entries that join
// (made, switched on or started meanwhile) wait in `joining` and are merged in callback order
// before the next pass of that hook; entries that stop belonging are skipped at once and
// dropped before the next pass. Only a woken component may enter a running pass, where it
// would have been had it not slept.
class HookLists {
 public:
  static constexpr int START_LIST = LISTED_HOOKS;

  // Callback order.
  static bool Before(const Component* a, const Component* b);
  static bool CallsBefore(int orderA, int orderB, std::uint64_t seqA, std::uint64_t seqB) {
    return orderA != orderB ? orderA < orderB : seqA < seqB;
  }

  // Whether the component's class overrides the hook.
  static bool Overrides(const Component& c, HookId hook) { return (c.hooks_ & HookBit(hook)) != 0; }

  // Called whenever what decides a component's lists may have changed; `woken` when it was an
  // idle component waking up.
  void Changed(Component& c, bool woken = false);

  // Calls `call` for every component on a listed hook's list.
  template <class Fn>
  void CallEach(int list, Fn call) {
    Prepare(list);
    std::vector<Component*>& entries = lists_[list].entries;
    running_ = list;
    // By index: a woken component may be inserted past the current entry.
    // Every entry was started when it joined; what may have changed since is checked here.
    const std::uint8_t bit = HookBit(list);
    const bool perStep = (PER_STEP_HOOKS & bit) != 0;
    for (runningIndex_ = 0; runningIndex_ < entries.size();) {
      Component* c = entries[runningIndex_];
      // Entries of a class stored by class are called by its own loop, as long as they follow
      // one another in the list.
      if (perStep && c->classId_ != 0) {
        if (ComponentClass::RunFn run = detail::componentClasses[c->classId_]->runs[list]) {
          run(entries, runningIndex_);
          continue;
        }
      }
      if (c->live_ && (c->hooks_ & bit) != 0 && !(perStep && c->asleep_)) call(*c);
      ++runningIndex_;
    }
    running_ = -1;
  }

  // Marks started and calls OnStart for the live components that have not started.
  void StartNew();

  // Before components are freed: nothing being destroyed stays on a list.
  void DropDestroying();

  // The components the next pass of a listed hook calls.
  std::size_t Size(HookId hook) const;

 private:
  // The hooks an idle component leaves.
  static constexpr std::uint8_t PER_STEP_HOOKS =
      HookBit(PHYSICS_STEP_HOOK) | HookBit(FRAME_HOOK) | HookBit(AFTER_FRAME_HOOK);

  struct List {
    std::vector<Component*> entries;
    std::vector<Component*> joining;
    bool stale = false;  // an entry may have stopped belonging
  };

  bool Belongs(const Component& c, int list) const;
  void Prepare(int list);

  List lists_[LISTED_HOOKS + 1];
  int running_ = -1;              // the list a pass walks now
  std::size_t runningIndex_ = 0;  // and where it is
};

}  // namespace engine
