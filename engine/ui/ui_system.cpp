#include "engine/ui/ui_system.h"

#include <algorithm>

#include "engine/input.h"
#include "engine/ui/ui_button.h"
#include "engine/ui/ui_canvas.h"
#include "engine/world.h"

namespace engine {

UiSystem::UiSystem(World& world) : world_(world) {}

UiSystem::~UiSystem() = default;

void UiSystem::Register(UiElement& element) { elements_.push_back(&element); }

void UiSystem::Unregister(UiElement& element) { std::erase(elements_, &element); }

void UiSystem::ProcessInput(const Input& input) {
  if (input.wentDown()) {
    pressed_ = Ref<UiButton>(ButtonAt(input.position()));
  } else if (input.wentUp()) {
    UiButton* pressed = pressed_.get();
    // Cleared before Click runs, so a release anywhere ends the press and code run by the click
    // finds none pending.
    pressed_.Reset();
    if (pressed != nullptr && ButtonAt(input.position()) == pressed) pressed->Click();
  }
}

bool UiSystem::Takes(const UiElement& element, Vec2 screenPosition) {
  return element.raycastTarget() && element.ScreenRect().Contains(screenPosition);
}

bool UiSystem::IsPointerOverUi(Vec2 screenPosition) const {
  return std::any_of(elements_.begin(), elements_.end(),
                     [screenPosition](const UiElement* e) { return Takes(*e, screenPosition); });
}

bool UiSystem::IsPointerOverUi() const { return IsPointerOverUi(world_.input().position()); }

std::vector<UiHit> UiSystem::Raycast(Vec2 screenPosition) const {
  std::vector<UiHit> hits;
  ForEachElement([&hits, screenPosition](UiElement& element) {
    if (!element.raycastTarget()) return;
    Rect rect = element.ScreenRect();
    if (rect.Contains(screenPosition)) hits.push_back({&element, rect});
  });
  std::reverse(hits.begin(), hits.end());
  return hits;
}

UiElement* UiSystem::TopmostAt(Vec2 screenPosition) const {
  UiElement* topmost = nullptr;
  ForEachElement([&topmost, screenPosition](UiElement& element) {
    if (Takes(element, screenPosition)) topmost = &element;
  });
  return topmost;
}

// The button that takes a press at the position: the one on the topmost target's object or
// the nearest one above it, so a button's children (its image, its label) press it.
UiButton* UiSystem::ButtonAt(Vec2 screenPosition) const {
  UiElement* topmost = TopmostAt(screenPosition);
  // A button that is switched off is passed over and the climb goes on. A target with no button at
  // or above it hides buttons drawn beneath it.
  for (Node* n = topmost != nullptr ? &topmost->node() : nullptr; n != nullptr; n = n->parent()) {
    for (const auto& component : n->object().components()) {
      auto* button = dynamic_cast<UiButton*>(component.get());
      if (button != nullptr && button->isActiveAndEnabled()) return button;
    }
  }
  return nullptr;
}

void UiSystem::RefreshTrees() const {
  // Roots change when objects are reparented; a tree is dropped once no element is in it.
  for (Tree& tree : trees_) {
    tree.hasElements = false;
    tree.firstElement = nullptr;
  }
  for (const UiElement* element : elements_) {
    Object* root = &element->node().root().object();
    auto it = std::find_if(trees_.begin(), trees_.end(), [root](const Tree& t) { return t.root.get() == root; });
    if (it == trees_.end()) {
      trees_.push_back({Ref<Object>(root), nextTreeSequence_++});
      it = trees_.end() - 1;
    }
    it->hasElements = true;
    if (it->firstElement == nullptr) it->firstElement = element;
  }
  std::erase_if(trees_, [](const Tree& t) {
    Object* root = t.root.get();
    return !t.hasElements || root == nullptr || root->node().parent() != nullptr;
  });
  // A tree draws at the order of its outermost canvas, which need not be on the root (a
  // kept-alive object can carry a canvas among its children).
  for (Tree& tree : trees_) {
    const UiCanvas* outermost = nullptr;
    for (const Node* n = &tree.firstElement->node(); n != nullptr; n = n->parent()) {
      const UiCanvas* canvas = n->object().GetComponent<UiCanvas>();
      if (canvas != nullptr && canvas->enabled()) outermost = canvas;
    }
    tree.sortOrder = outermost != nullptr ? outermost->sortOrder() : 0;
  }
  std::sort(trees_.begin(), trees_.end(), [](const Tree& a, const Tree& b) {
    return a.sortOrder != b.sortOrder ? a.sortOrder < b.sortOrder : a.firstSeen < b.firstSeen;
  });
}

}  // namespace engine
