#pragma once

#include "engine/component.h"
#include "engine/math.h"
#include "engine/object.h"
#include "engine/type_registry.h"

namespace engine {

// The root of a UI tree: the resolution its layout is written for and where the tree draws
// among other trees. A tree without one lays out in the default portrait resolution.
class UiCanvas : public Component {
 public:
  static constexpr Vec2 DEFAULT_REFERENCE_RESOLUTION{1080, 1920};

  // Trees with a higher sort order draw over (and take pointer input before) lower ones.
  int sortOrder() const { return sortOrder_; }
  void SetSortOrder(int order) { sortOrder_ = order; }
  Vec2 referenceResolution() const { return referenceResolution_; }
  // Both sides must be positive; anything else keeps the current value and logs an error.
  void SetReferenceResolution(Vec2 resolution);

  // The least height, in reference pixels, the layout still fits in (one anchored to the top
  // and bottom edges shrinks between them). A screen wider than the reference's shape is then
  // scaled by its width until the layout is that short, and only beyond that by its height:
  // a wide window gets text as large as its height allows, not a portrait strip. 0 (or
  // anything from the reference height up) keeps the whole reference height.
  float minimumHeight() const { return minimumHeight_; }
  void SetMinimumHeight(float height);

  // Screen pixels per reference pixel: the reference width fits on the screen, and so does the
  // reference height or, on a wider screen, the minimum height; the other side gets the room.
  float ScaleFactor(Vec2 screenSize) const { return ScaleFactor(referenceResolution_, screenSize, minimumHeight_); }
  static float ScaleFactor(Vec2 referenceResolution, Vec2 screenSize, float minimumHeight = 0);

  static void Describe(TypeBuilder<UiCanvas>& t) {
    t.Field<&UiCanvas::sortOrder_>("sortOrder")
        .Field<&UiCanvas::referenceResolution_>("referenceResolution")
        .Field<&UiCanvas::minimumHeight_>("minimumHeight");
  }

 protected:
  void OnCreate() override;

 private:
  int sortOrder_ = 0;
  Vec2 referenceResolution_ = DEFAULT_REFERENCE_RESOLUTION;
  float minimumHeight_ = 0;
};

// The canvas an object's UI belongs to: the nearest enabled one on it or above it; null when
// the tree has none.
const UiCanvas* UiCanvasOf(const Object& object);

}  // namespace engine
