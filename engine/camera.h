#pragma once

#include "engine/component.h"
#include "engine/math.h"
#include "engine/ray.h"
#include "engine/type_registry.h"

namespace engine {

// A view into the world from its node: it looks along the node's +z (forward) with +y up and
// +x to the right. Screen points are pixels of world.screenSize() with the origin at the
// bottom left, x to the right and y upward; a screen point's z is the distance in front of
// the camera along its forward.
//
// Fields: "orthographic", "fieldOfView" (vertical, degrees), "orthographicSize" (half the
// view's height in world units), "nearClip", "farClip", "backgroundColor".
class Camera : public Component {
 public:
  static constexpr const char* MAIN_CAMERA_TAG = "MainCamera";

  bool orthographic = false;
  float fieldOfView = 60.0f;
  float orthographicSize = 5.0f;
  float nearClip = 0.3f;
  float farClip = 1000.0f;
  Color backgroundColor{0.19f, 0.3f, 0.47f, 1.0f};

  // The enabled camera on the first active object tagged "MainCamera"; null when none.
  static Camera* main(World& world);

  Vec2 screenSize() const;
  // Width over height of the screen.
  float aspect() const;

  Vec3 WorldToScreenPoint(Vec3 worldPoint) const;
  Vec3 ScreenToWorldPoint(Vec3 screenPoint) const;
  // From the near plane through the screen point: away from the eye for a perspective camera,
  // along forward for an orthographic one. The direction is unit length.
  Ray ScreenPointToRay(Vec2 screenPoint) const;

  // For drawing, in the usual GL conventions: view space looks down -z, clip space spans
  // -1..1 on every axis.
  Mat4 viewMatrix() const;
  Mat4 projectionMatrix() const;

  static void Describe(TypeBuilder<Camera>& t);

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  // Half the view's width and height at a distance in front of the camera.
  Vec2 HalfExtentAt(float depth) const;
};

}  // namespace engine
