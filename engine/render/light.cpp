/*
 * Registers the light's data fields by name, takes its direction from the node's current forward
 * on each call, and finds the light that stands for the whole world.
 */
#include "engine/render/light.h"

#include "engine/node.h"
#include "engine/world.h"

namespace engine {

void Light::Describe(TypeBuilder<Light>& t) {
  t.Field<&Light::color>("color")
      .Field<&Light::intensity>("intensity")
      .Field<&Light::ambientColor>("ambientColor")
      .Field<&Light::shadowPlaneHeight>("shadowPlaneHeight")
      .Field<&Light::shadowStrength>("shadowStrength");
}

Vec3 Light::direction() const { return node().forward().Normalized(); }

// Objects are tried in the world's order and components in their object's order, so with several
// active lights the earliest wins, whatever its intensity.
Light* Light::main(World& world) {
  for (const auto& object : world.objects()) {
    if (object->isDestroying() || !object->activeInHierarchy()) continue;
    for (const auto& component : object->components()) {
      auto* light = dynamic_cast<Light*>(component.get());
      if (light != nullptr && light->isActiveAndEnabled()) return light;
    }
  }
  return nullptr;
}

}  // namespace engine
