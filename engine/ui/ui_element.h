#pragma once

#include "engine/component.h"
#include "engine/ui/rect.h"

namespace engine {

// Something drawn on a UI canvas that may take pointer input. It occupies its object's layout
// rectangle (see UiLayoutRect) and is known to the UI system while it is active and enabled.
class UiElement : public Component {
 public:
  // Whether the pointer can hit this element (ray casts, clicks, the pointer-over query).
  bool raycastTarget() const { return raycastTarget_; }
  void SetRaycastTarget(bool target) { raycastTarget_ = target; }

  Rect ScreenRect() const;

 protected:
  explicit UiElement(bool raycastTarget) : raycastTarget_(raycastTarget) {}
  // Registration follows liveness so inactive objects and disabled elements take no input.
  void OnEnable() final;
  void OnDisable() final;

  bool raycastTarget_;
};

}  // namespace engine
