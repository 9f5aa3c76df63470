/*
 * Keeps an element registered with the world's UI system between OnEnable and OnDisable, and takes
 * its rectangle from the shared layout.
 */
#include "engine/ui/ui_element.h"

#include "engine/ui/ui_rect.h"
#include "engine/ui/ui_system.h"
#include "engine/world.h"

namespace engine {

Rect UiElement::ScreenRect() const { return UiLayoutRect(object()); }

void UiElement::OnEnable() { world().ui().Register(*this); }

void UiElement::OnDisable() { world().ui().Unregister(*this); }

}  // namespace engine
