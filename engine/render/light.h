#pragma once

#include "engine/component.h"
#include "engine/math.h"
#include "engine/type_registry.h"

namespace engine {

class World;

// The sun of a scene: a directional light shining along its node's forward, plus the ambient
// light that reaches every surface. Objects casting shadows get a soft blob on the ground
// plane below them.
//
// Fields: "color", "intensity", "ambientColor", "shadowPlaneHeight" (world y of the ground the
// blobs lie on), "shadowStrength" (0 no blobs, 1 black at their centre).
class Light : public Component {
 public:
  Color color = Color::White();
  float intensity = 1.0f;
  Color ambientColor{0.45f, 0.45f, 0.5f, 1.0f};
  float shadowPlaneHeight = 0.0f;
  float shadowStrength = 0.45f;

  // Where the light travels, unit length.
  Vec3 direction() const;

  // The first enabled light on an active object; null when the scene has none.
  static Light* main(World& world);

  static void Describe(TypeBuilder<Light>& t);
};

}  // namespace engine
