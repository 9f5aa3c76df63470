#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/type_registry.h"
#include "engine/ui/method_call.h"
#include "engine/ui/ui_element.h"

namespace engine {

// A pointer target that runs its calls when clicked: pressed over it and released over it.
// The UI system detects clicks; the button only holds what to call.
class UiButton : public UiElement {
 public:
  UiButton() : UiElement(true) {}

  // A button that is not interactable still takes the pointer (nothing below it is clicked)
  // but does nothing.
  bool interactable() const { return interactable_; }
  void SetInteractable(bool interactable) { interactable_ = interactable; }

  // Calls from data, made first, in their order.
  const std::vector<MethodCall>& onClick() const { return onClick_; }
  void AddMethodCall(MethodCall call) { onClick_.push_back(std::move(call)); }
  // Calls from code, made after those from data, in the order they were added. Returns an id
  // for RemoveListener.
  int AddListener(std::function<void()> listener);
  void RemoveListener(int id);
  void RemoveAllListeners();

  // Runs the calls as a click does; nothing when the button is not interactable or not
  // active and enabled. A call whose receiver is missing is skipped with an error.
  void Click();

  static void Describe(TypeBuilder<UiButton>& t) {
    t.Field<&UiButton::onClick_>("onClick")
        .Field<&UiButton::interactable_>("interactable")
        .Field<&UiButton::raycastTarget_>("raycastTarget");
  }

 protected:
  // Checks the loaded calls once, so a misspelt method shows at load rather than at the
  // first click.
  void OnCreate() override;

 private:
  void ReportMissingReceiver(std::size_t index, const std::string& reason) const;

  std::vector<MethodCall> onClick_;
  bool interactable_ = true;
  struct Listener {
    int id;
    std::function<void()> call;
    bool removed = false;
  };
  // While a click runs, the list stays as it is (a listener may be running): additions wait
  // in addedDuringClick_ and removals are only marked.
  std::vector<Listener> listeners_;
  std::vector<Listener> addedDuringClick_;
  int nextListenerId_ = 1;
  int clickDepth_ = 0;
};

}  // namespace engine
