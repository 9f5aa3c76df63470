#pragma once

#include "engine/math.h"

namespace engine {

// A component whose colour animation tracks may drive ("color" and "alpha" tracks): mesh
// renderers, UI images and labels. The track finds the first component of its target object
// that implements this, so the animation code needs to know none of those types.
class ColorTarget {
 public:
  virtual ~ColorTarget() = default;
  virtual Color animatedColor() const = 0;
  virtual void SetAnimatedColor(Color color) = 0;
};

}  // namespace engine
