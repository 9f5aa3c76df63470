/*
 * Runs a button's calls from scene data, then its code listeners, and keeps the listener list
 * steady while listeners add, remove or click again. clickDepth_ counts nested clicks: above zero,
 * additions are parked and removals only flagged, and the outermost Click applies both at its end.
 */
#include "engine/ui/ui_button.h"

#include <algorithm>

#include "engine/log.h"

namespace engine {

void UiButton::OnCreate() {
  for (std::size_t i = 0; i < onClick_.size(); ++i) {
    if (Result<Component*> receiver = onClick_[i].FindReceiver(); !receiver) ReportMissingReceiver(i, receiver.error());
  }
}

void UiButton::ReportMissingReceiver(std::size_t index, const std::string& reason) const {
  Log::Error("UiButton \"" + name() + "\": onClick[" + std::to_string(index) + "] cannot call method \"" +
             onClick_[index].method + "\": " + reason);
}

int UiButton::AddListener(std::function<void()> listener) {
  int id = nextListenerId_++;
  (clickDepth_ > 0 ? addedDuringClick_ : listeners_).push_back({id, std::move(listener)});
  return id;
}

void UiButton::RemoveListener(int id) {
  for (auto* list : {&listeners_, &addedDuringClick_}) {
    for (Listener& listener : *list) {
      if (listener.id == id) listener.removed = true;
    }
  }
  if (clickDepth_ == 0) std::erase_if(listeners_, [](const Listener& l) { return l.removed; });
}

void UiButton::RemoveAllListeners() {
  for (Listener& listener : listeners_) listener.removed = true;
  // Parked listeners can go at once, even during a click, because Click never calls them from this
  // list.
  addedDuringClick_.clear();
  if (clickDepth_ == 0) listeners_.clear();
}

void UiButton::Click() {
  if (!interactable_ || !isActiveAndEnabled()) return;
  for (std::size_t i = 0; i < onClick_.size(); ++i) {
    if (Result<void> called = onClick_[i].Invoke(); !called) ReportMissingReceiver(i, called.error());
  }
  ++clickDepth_;
  for (std::size_t i = 0; i < listeners_.size(); ++i) {
    // The flag is read right before each call, so a listener removed by an earlier one in the same
    // click is skipped.
    if (!listeners_[i].removed && listeners_[i].call) listeners_[i].call();
  }
  --clickDepth_;
  // After a nested click an outer loop is still inside one of these listeners, so nothing may be
  // erased or appended yet.
  if (clickDepth_ > 0) return;
  std::erase_if(listeners_, [](const Listener& l) { return l.removed; });
  for (Listener& added : addedDuringClick_) {
    if (!added.removed) listeners_.push_back(std::move(added));
  }
  addedDuringClick_.clear();
}

}  // namespace engine
