/*
 * Finds the main camera and converts between world and screen space. Enabled cameras enter and
 * leave a list on the world, which main() searches. The conversions share HalfExtentAt, the half
 * size of the view at a depth: WorldToScreenPoint divides by it, ScreenToWorldPoint multiplies by
 * it, and ScreenPointToRay builds on the latter. Pose and screen size are read anew at each call.
 */
#include "engine/camera.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/node.h"
#include "engine/object.h"
#include "engine/world.h"

namespace engine {
namespace {

bool IsMainCandidate(const Camera& camera) {
  const Object& object = camera.object();
  return !object.isDestroying() && !camera.isDestroying() &&
         object.activeInHierarchy() && object.CompareTag(Camera::MAIN_CAMERA_TAG);
}

// Keeps a division by a distance from blowing up for points in the camera's own plane.
float AwayFromZero(float value) {
  constexpr float SMALLEST = 1e-6f;
  if (std::fabs(value) >= SMALLEST) return value;
  // The sign is kept, so a point just behind the plane stays behind; exactly zero counts as in
  // front.
  return value < 0.0f ? -SMALLEST : SMALLEST;
}

}  // namespace

ENGINE_REGISTER_COMPONENT(Camera);

void Camera::Describe(TypeBuilder<Camera>& t) {
  t.Field<&Camera::orthographic>("orthographic")
      .Field<&Camera::fieldOfView>("fieldOfView")
      .Field<&Camera::orthographicSize>("orthographicSize")
      .Field<&Camera::nearClip>("nearClip")
      .Field<&Camera::farClip>("farClip")
      .Field<&Camera::backgroundColor>("backgroundColor");
}

// The world keeps its enabled cameras, so finding the main camera looks at a handful of
// cameras instead of every object.
void Camera::OnEnable() { world().enabledCameras().push_back(this); }

void Camera::OnDisable() { std::erase(world().enabledCameras(), this); }

Camera* Camera::main(World& world) {
  Camera* found = nullptr;
  int candidates = 0;
  for (Camera* camera : world.enabledCameras()) {
    if (!IsMainCandidate(*camera)) continue;
    if (++candidates == 1) found = camera;
  }
  if (candidates <= 1) return found;
  // Several: the first object in the world's order wins, as a search by tag would find it.
  for (const auto& object : world.objects()) {
    for (Camera* camera : world.enabledCameras()) {
      if (&camera->object() == object.get() && IsMainCandidate(*camera)) return camera;
    }
  }
  return found;
}

Vec2 Camera::screenSize() const {
  // At least one pixel each way, so aspect() and the divisions by the size never meet zero.
  const Vec2 size = world().screenSize();
  return {std::max(size.x, 1.0f), std::max(size.y, 1.0f)};
}

float Camera::aspect() const {
  const Vec2 size = screenSize();
  return size.x / size.y;
}

Vec2 Camera::HalfExtentAt(float depth) const {
  // At 60 degrees and depth 10 the half height is 10 * tan(30 degrees) = 5.77, and a 16:9 screen
  // makes the half width 10.26. An orthographic view ignores the depth.
  const float halfHeight =
      orthographic ? orthographicSize : depth * std::tan(fieldOfView * DEG_TO_RAD * 0.5f);
  return {halfHeight * aspect(), halfHeight};
}

Vec3 Camera::WorldToScreenPoint(Vec3 worldPoint) const {
  const Node& eye = node();
  const Quat rotation = eye.rotation();
  const Vec3 offset = worldPoint - eye.position();
  const float depth = Dot(offset, rotation * Vec3::Forward());
  // Behind a perspective camera the depth is negative, so the half extents are too and x and y
  // come out mirrored; the negative z of the result tells such points apart.
  const Vec2 half = HalfExtentAt(orthographic ? 1.0f : AwayFromZero(depth));
  const float ndcX = Dot(offset, rotation * Vec3::Right()) / AwayFromZero(half.x);
  const float ndcY = Dot(offset, rotation * Vec3::Up()) / AwayFromZero(half.y);
  const Vec2 size = screenSize();
  return {(ndcX + 1.0f) * 0.5f * size.x, (ndcY + 1.0f) * 0.5f * size.y, depth};
}

Vec3 Camera::ScreenToWorldPoint(Vec3 screenPoint) const {
  const Node& eye = node();
  const Quat rotation = eye.rotation();
  const Vec2 size = screenSize();
  // Pixels 0 to width map to -1 to 1: on a screen 800 pixels wide, x = 600 gives 0.5.
  const float ndcX = screenPoint.x / size.x * 2.0f - 1.0f;
  const float ndcY = screenPoint.y / size.y * 2.0f - 1.0f;
  const Vec2 half = HalfExtentAt(screenPoint.z);
  return eye.position() + rotation * Vec3{ndcX * half.x, ndcY * half.y, screenPoint.z};
}

Ray Camera::ScreenPointToRay(Vec2 screenPoint) const {
  if (orthographic) {
    return {ScreenToWorldPoint({screenPoint.x, screenPoint.y, nearClip}), node().forward()};
  }
  // The point one unit in front of the eye fixes the direction, whatever the near distance.
  const Node& eye = node();
  const Vec3 position = eye.position();
  const Vec3 direction = (ScreenToWorldPoint({screenPoint.x, screenPoint.y, 1.0f}) - position).Normalized();
  const Vec3 forward = eye.forward();
  // The near plane is flat, so a slanted ray travels farther to reach it: at 60 degrees off
  // forward the dot product is 0.5, and a near distance of 0.3 takes 0.6 units.
  return {position + direction * (nearClip / AwayFromZero(Dot(direction, forward))), direction};
}

Mat4 Camera::viewMatrix() const {
  const Node& eye = node();
  const Quat rotation = eye.rotation();
  const Vec3 position = eye.position();
  const Vec3 right = rotation * Vec3::Right();
  const Vec3 up = rotation * Vec3::Up();
  // View space looks down -z, so the camera's forward becomes -z.
  const Vec3 back = -(rotation * Vec3::Forward());
  Mat4 view;
  const Vec3 rows[3] = {right, up, back};
  for (int row = 0; row < 3; ++row) {
    view.At(row, 0) = rows[row].x;
    view.At(row, 1) = rows[row].y;
    view.At(row, 2) = rows[row].z;
    // Puts the eye at the origin: for an unrotated camera at z = 10 the third row is (0, 0, -1,
    // 10), and a point at z = 15 lands at -5.
    view.At(row, 3) = -Dot(rows[row], position);
  }
  return view;
}

Mat4 Camera::projectionMatrix() const {
  return orthographic ? Mat4::Orthographic(orthographicSize, aspect(), nearClip, farClip)
                      : Mat4::Perspective(fieldOfView, aspect(), nearClip, farClip);
}

}  // namespace engine
