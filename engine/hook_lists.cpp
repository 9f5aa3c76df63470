/*
 * Keeps the dispatch lists current with little work per change: Changed only marks a list stale or
 * queues a component, and Prepare drops and merges entries before a pass. Bits in each component
 * tell which lists hold it or have it queued. StartNew starts components and passes them to
 * Changed, which queues them for their hooks.
 */
#include "engine/hook_lists.h"

#include <algorithm>

namespace engine {

bool HookLists::Before(const Component* a, const Component* b) {
  return CallsBefore(a->order_, b->order_, a->sequence_, b->sequence_);
}

// Counts as if Prepare had run, without altering the lists.
std::size_t HookLists::Size(HookId hook) const {
  std::size_t count = 0;
  for (const std::vector<Component*>* part : {&lists_[hook].entries, &lists_[hook].joining}) {
    for (const Component* c : *part) count += Belongs(*c, hook) ? 1 : 0;
  }
  return count;
}

bool HookLists::Belongs(const Component& c, int list) const {
  // Must come before the hooks_ test: START_LIST has the same number as TRIGGER_BEGIN_HOOK, so
  // that bit in hooks_ means something else.
  if (list == START_LIST) return c.live_ && !c.started_;
  if (!c.live_ || !c.started_ || (c.hooks_ & HookBit(list)) == 0) return false;
  return !c.asleep_ || (PER_STEP_HOOKS & HookBit(list)) == 0;
}

void HookLists::Changed(Component& c, bool woken) {
  for (int list = 0; list <= START_LIST; ++list) {
    const std::uint8_t bit = HookBit(list);
    if (!Belongs(c, list)) {
      // The entry stays in place, since a pass may be walking this list by index.
      if ((c.listed_ & bit) != 0) lists_[list].stale = true;
      continue;
    }
    if ((c.listed_ & bit) != 0 || (c.joining_ & bit) != 0) continue;
    List& hookList = lists_[list];
    if (woken && list == running_ && list < LISTED_HOOKS) {
      // Woken during this pass: it is called if the pass has not gone past its place.
      auto from = hookList.entries.begin() + static_cast<std::ptrdiff_t>(runningIndex_ + 1);
      // With the pass at order 5, a woken component of order 7 is inserted ahead of it, while one
      // of order 3 waits for the next pass.
      if (runningIndex_ < hookList.entries.size() && !Before(&c, hookList.entries[runningIndex_])) {
        hookList.entries.insert(std::lower_bound(from, hookList.entries.end(), &c, Before), &c);
        c.listed_ |= bit;
        continue;
      }
    }
    hookList.joining.push_back(&c);
    c.joining_ |= bit;
  }
}

void HookLists::Prepare(int list) {
  List& hookList = lists_[list];
  const std::uint8_t bit = HookBit(list);
  const auto clear = static_cast<std::uint8_t>(~bit);
  if (hookList.stale) {
    hookList.stale = false;
    std::erase_if(hookList.entries, [&](Component* c) {
      if (Belongs(*c, list)) return false;
      c->listed_ &= clear;
      return true;
    });
  }
  if (hookList.joining.empty()) return;
  std::size_t middle = hookList.entries.size();
  for (Component* c : hookList.joining) {
    c->joining_ &= clear;
    // It may have stopped belonging while it waited.
    if ((c->listed_ & bit) != 0 || !Belongs(*c, list)) continue;
    c->listed_ |= bit;
    hookList.entries.push_back(c);
  }
  hookList.joining.clear();
  auto joined = hookList.entries.begin() + static_cast<std::ptrdiff_t>(middle);
  // Only the newcomers need sorting; the older entries are in order already.
  std::sort(joined, hookList.entries.end(), Before);
  std::inplace_merge(hookList.entries.begin(), joined, hookList.entries.end(), Before);
}

void HookLists::StartNew() {
  Prepare(START_LIST);
  std::vector<Component*>& entries = lists_[START_LIST].entries;
  if (entries.empty()) return;
  running_ = START_LIST;
  for (runningIndex_ = 0; runningIndex_ < entries.size(); ++runningIndex_) {
    Component* c = entries[runningIndex_];
    if (!Belongs(*c, START_LIST)) continue;
    // Set before the call, so being switched off and on inside OnStart does not queue it to start
    // again.
    c->started_ = true;
    c->OnStart();
    Changed(*c);
  }
  running_ = -1;
  // Every entry has either started or stopped being live: the list is empty again or waits
  // for its entries to be switched on.
  lists_[START_LIST].stale = true;
}

// Erases at once, so it must not run during a pass, whose index would shift.
void HookLists::DropDestroying() {
  auto gone = [](const Component* c) { return c->destroying_; };
  for (List& hookList : lists_) {
    std::erase_if(hookList.entries, gone);
    std::erase_if(hookList.joining, gone);
  }
}

}  // namespace engine
