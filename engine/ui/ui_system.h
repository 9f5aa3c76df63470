#pragma once

#include <cstdint>
#include <vector>

#include "engine/math.h"
#include "engine/object.h"
#include "engine/ref.h"
#include "engine/ui/rect.h"
#include "engine/ui/ui_element.h"

namespace engine {

class World;
class Input;
class UiButton;

// One element under a pointer position.
struct UiHit {
  UiElement* element;  // valid until the end of the frame (destruction happens there)
  Rect screenRect;
};

// Knows the live UI elements: answers where the pointer is, turns presses and releases into
// button clicks, and lists the elements in draw order for the renderer.
//
// Draw order: trees by the sort order of their root's canvas (no canvas: 0), then in the order
// their first element was enabled; within a tree, parents before children, children in
// sibling order, and an object's elements in component order. Later elements are drawn over
// earlier ones and take the pointer first.
class UiSystem {
 public:
  explicit UiSystem(World& world);
  ~UiSystem();
  UiSystem(const UiSystem&) = delete;
  UiSystem& operator=(const UiSystem&) = delete;

  // First phase of the frame: a press and a release over the same button click it.
  void ProcessInput(const Input& input);

  // Whether any live raycast target is under the screen position (or the current pointer).
  bool IsPointerOverUi(Vec2 screenPosition) const;
  bool IsPointerOverUi() const;

  // Every live raycast target under the screen position, topmost first.
  std::vector<UiHit> Raycast(Vec2 screenPosition) const;
  // The topmost live raycast target under the position; null when there is none.
  UiElement* TopmostAt(Vec2 screenPosition) const;

  // Every live element (raycast target or not) in draw order. `visit` must not change the
  // hierarchy or switch elements on or off.
  template <class F>
  void ForEachElement(F&& visit) const {
    RefreshTrees();
    for (const Tree& tree : trees_) {
      if (Object* root = tree.root.get()) VisitTree(*root, visit);
    }
  }

  int elementCount() const { return static_cast<int>(elements_.size()); }

 private:
  friend class UiElement;
  struct Tree {
    Ref<Object> root;
    std::uint64_t firstSeen;
    int sortOrder = 0;
    bool hasElements = false;
    const UiElement* firstElement = nullptr;  // of the last refresh
  };

  void Register(UiElement& element);
  void Unregister(UiElement& element);
  // Brings the list of trees up to date with reparenting, canvas changes and new elements.
  void RefreshTrees() const;
  static bool Takes(const UiElement& element, Vec2 screenPosition);
  template <class F>
  void VisitTree(Object& object, F& visit) const;
  UiButton* ButtonAt(Vec2 screenPosition) const;

  World& world_;
  std::vector<UiElement*> elements_;  // live elements, in the order they were enabled
  Ref<UiButton> pressed_;
  mutable std::vector<Tree> trees_;
  mutable std::uint64_t nextTreeSequence_ = 1;
  mutable std::vector<Object*> visitStack_;  // reused by every walk
};

// Depth first, children in order; its own stack, as scene data may nest deeper than the call
// stack goes.
template <class F>
void UiSystem::VisitTree(Object& root, F& visit) const {
  std::vector<Object*>& stack = visitStack_;
  const std::size_t base = stack.size();
  stack.push_back(&root);
  while (stack.size() > base) {
    Object& object = *stack.back();
    stack.pop_back();
    if (!object.activeInHierarchy() || object.isDestroying()) continue;
    for (const auto& component : object.components()) {
      auto* element = dynamic_cast<UiElement*>(component.get());
      if (element != nullptr && element->isActiveAndEnabled()) visit(*element);
    }
    const auto& children = object.node().children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(&(*it)->object());
  }
}

}  // namespace engine
