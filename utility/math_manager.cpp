/*
 * Answers questions about positions, launches, angles and the pointer from the state the engine
 * holds at the moment of the call. The pointer-to-world functions start from PointerRay and differ
 * in what they intersect with it, falling back to a fixed position when there is no camera or no
 * hit. The ballistic functions take gravity and the time step from the world, and the force is
 * built on the launch velocity.
 */
#include "utility/math_manager.h"

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "engine/camera.h"
#include "engine/input.h"
#include "engine/log.h"
#include "engine/object.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigid_body.h"
#include "engine/random.h"
#include "engine/ray.h"
#include "engine/ui/ui_system.h"
#include "engine/world.h"

namespace com::bramblewick::utility {

namespace {

// Degrees to radians as a 32-bit constant, so results match to the last bit wherever computed.
constexpr float DEGREES_TO_RADIANS = 0.017453292f;

// The length test avoids dividing by zero; a vector that short comes back as zero, not as a unit
// vector. (3, 4) has length 5 and gives (0.6, 0.8).
engine::Vec2 Normalized(engine::Vec2 v) {
  float length = v.Length();
  return length > 1e-9f ? engine::Vec2{v.x / length, v.y / length} : engine::Vec2{};
}

// The main camera's ray through the pointer; empty (with the reason in the log) without one.
std::optional<engine::Ray> PointerRay(engine::World& world, const char* operation) {
  engine::Camera* camera = engine::Camera::main(world);
  if (camera == nullptr) {
    engine::Log::Error(std::string("MathManager::") + operation +
                       ": there is no main camera (an enabled Camera on an active object tagged \"" +
                       engine::Camera::MAIN_CAMERA_TAG + "\") to cast the pointer from");
    return std::nullopt;
  }
  return camera->ScreenPointToRay(world.input().position());
}

}  // namespace

// No entry may be null, since each is dereferenced.
engine::Vec3 MathManager::CenterOfTransform(std::span<engine::Node* const> _transform) const {
  std::vector<engine::Vec3> positions;
  positions.reserve(_transform.size());
  for (const engine::Node* node : _transform) positions.push_back(node->position());
  return CenterOfVectors(positions);
}

engine::Vec3 MathManager::CenterOfVectors(std::span<const engine::Vec3> vectors) const {
  engine::Vec3 sum{};
  if (vectors.empty()) return sum;
  for (engine::Vec3 v : vectors) sum += v;
  return sum / static_cast<float>(vectors.size());
}

std::vector<engine::Vec3> MathManager::GetParabolaPoints(const engine::RigidBody& rigidbody,
                                                         engine::Vec3 pos, engine::Vec3 velocity,
                                                         int steps) const {
  engine::World& w = world();
  const float subStep =
      w.time().fixedDeltaTime() / static_cast<float>(w.physics().defaultSolverVelocityIterations());
  const engine::Vec3 gravityStep = w.physics().gravity() * subStep * subStep;
  const float dragFactor = 1.0f - subStep * rigidbody.drag();
  // Held as distance per sub-step rather than velocity, which is why gravity above is scaled by
  // the sub-step squared.
  engine::Vec3 move = velocity * subStep;
  std::vector<engine::Vec3> points;
  // Must precede the cast below, which would turn a negative count into a huge reservation.
  if (steps <= 0) return points;
  points.reserve(static_cast<std::size_t>(steps));
  for (int i = 0; i < steps; ++i) {
    // Gravity goes in before drag, and the position moves last. With a sub-step of 0.1, gravity
    // -10, no drag and an upward velocity of 10, move starts at 1 and the height rises by 0.9,
    // then 0.8.
    move = (move + gravityStep) * dragFactor;
    pos += move;
    points.push_back(pos);
  }
  return points;
}

engine::Vec3 MathManager::GetVelocityForThisPoint(engine::Vec3 startPosition,
                                                  engine::Vec3 endPosition, float angle) const {
  const float dx = endPosition.x - startPosition.x;
  const float dz = endPosition.z - startPosition.z;
  const float h = endPosition.y - startPosition.y;
  const float d = engine::Vec3{dx, 0, dz}.Length();
  const float a = angle * DEGREES_TO_RADIANS;
  // A rise of d * tan(a) over a run of d slopes at the launch angle. On level ground with d = 10,
  // 45 degrees and gravity 10, the speed is sqrt(10 * 10 / 1) = 10.
  const engine::Vec3 direction{dx, d * std::tan(a), dz};
  // The length of gravity, not its y: a tilted gravity still pulls with its full strength.
  const float g = world().physics().gravity().Length();
  const float speed = std::sqrt((d + h / std::tan(a)) * g / std::sin(2 * a));
  return direction.Normalized() * speed;
}

// Mass 2, speed 10 and a step of 0.02 give 2 * 10 / 0.02 = 1000. The body's present velocity is
// not considered, so it is taken to be at rest.
engine::Vec3 MathManager::GetForceForThisPoint(engine::Vec3 startPosition,
                                               engine::Vec3 endPosition, float angle,
                                               float mass) const {
  engine::Vec3 velocity = GetVelocityForThisPoint(startPosition, endPosition, angle);
  return velocity * mass / world().time().fixedDeltaTime();
}

engine::Vec2 MathManager::GetRandomDirection2D() {
  float x = engine::Random::Range(-1.0f, 1.0f);
  float y = engine::Random::Range(-1.0f, 1.0f);
  return Normalized({x, y});
}

engine::Vec3 MathManager::GetRandomDirection3D() {
  float x = engine::Random::Range(-1.0f, 1.0f);
  float y = engine::Random::Range(-1.0f, 1.0f);
  float z = engine::Random::Range(-1.0f, 1.0f);
  return engine::Vec3{x, y, z}.Normalized();
}

// Without a ground point under the pointer, the direction leads towards the world origin.
engine::Vec3 MathManager::GetDirectionToPosition(engine::Vec3 fromPosition) const {
  return (GetWorldTouchPosition() - fromPosition).Normalized();
}

engine::Vec3 MathManager::GetWorldTouchPosition() const {
  std::optional<engine::Ray> ray = PointerRay(world(), "GetWorldTouchPosition");
  if (!ray) return {};
  std::optional<float> distance = engine::RayPlane(*ray, engine::Vec3::Up(), engine::Vec3::Zero());
  return distance ? ray->GetPoint(*distance) : engine::Vec3{};
}

engine::Vec3 MathManager::GetWorldTouchPosition(const engine::Object& go) const {
  std::optional<engine::Ray> ray = PointerRay(world(), "GetWorldTouchPosition");
  if (!ray) return go.node().position();
  // One bit per layer, so layer 3 gives 8; the layer must lie in 0 to 31 for the shift to be
  // defined.
  const std::uint32_t layerMask = 1u << static_cast<unsigned>(go.layer());
  std::optional<engine::RaycastHit> hit = world().physics().Raycast(
      ray->origin, ray->direction, std::numeric_limits<float>::infinity(), layerMask);
  return hit ? hit->point : go.node().position();
}

// 270 becomes -90 and 540 becomes 180. fmod keeps the sign of its input, so -270 stays -270.
float MathManager::WrapAngle(float angle) const {
  float r = std::fmod(angle, 360.0f);
  return r > 180.0f ? r - 360.0f : r;
}

// -90 and -450 both become 270, while -360 becomes 360, not 0.
float MathManager::UnwrapAngle(float angle) const {
  if (angle >= 0) return angle;
  return 360.0f - std::fmod(-angle, 360.0f);
}

// The raycast at the pointer's position runs only when the UI system's own answer is no.
bool MathManager::IsPointerOverUI() const {
  engine::UiSystem& ui = world().ui();
  if (ui.IsPointerOverUi()) return true;
  return !ui.Raycast(world().input().position()).empty();
}

}  // namespace com::bramblewick::utility
