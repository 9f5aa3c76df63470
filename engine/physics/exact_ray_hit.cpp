/*
 * Finds where a ray first enters a box, sphere or capsule by moving the ray into the shape's
 * frame, solving for the entry there in doubles and turning the result back into world space.
 * ExactRayHit picks the solver by Bullet shape type and applies the distance limit to the closed
 * forms afterwards, because they treat the ray as endless. They also expect a unit direction,
 * which ExactRayHit prepares, so that the ray parameter is a distance.
 */
#include "engine/physics/exact_ray_hit.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace engine::detail {

namespace {

// Doubles keep a hit 500 units down a ray within a few micrometres of the surface.
struct D3 {
  double x = 0, y = 0, z = 0;
  double& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
  double operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
};
D3 operator+(D3 a, D3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
D3 operator-(D3 a, D3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
D3 operator*(D3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double Dot(D3 a, D3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
D3 FromBt(const btVector3& v) { return {v.x(), v.y(), v.z()}; }

// Hit in the shape's frame.
struct LocalHit {
  double distance;
  D3 point;
  D3 normal;
};

// Slab test on the box [-half, half]. The hit coordinate is put on its face exactly.
std::optional<LocalHit> RayBox(D3 origin, D3 direction, D3 half) {
  constexpr double PARALLEL = 1e-12;
  // The ray is inside the box between the last entry and the first exit over the three axes. From
  // (-3, 0, 0) along +x at a box of half size 1, x gives near 2 and far 4, while y and z are
  // parallel and within bounds: the hit is at distance 2 on face x.
  double enter = -std::numeric_limits<double>::infinity();
  double exit = std::numeric_limits<double>::infinity();
  int face = -1;
  for (int i = 0; i < 3; ++i) {
    // Dividing by a component this small would be meaningless; such a ray only has to start
    // between the two faces, the faces themselves included.
    if (std::fabs(direction[i]) < PARALLEL) {
      if (origin[i] < -half[i] || origin[i] > half[i]) return std::nullopt;
      continue;
    }
    double near = (-half[i] - origin[i]) / direction[i];
    double far = (half[i] - origin[i]) / direction[i];
    if (near > far) std::swap(near, far);
    if (near > enter) {
      enter = near;
      face = i;
    }
    exit = std::min(exit, far);
  }
  // enter < 0: the box is behind the origin or holds it.
  if (face < 0 || enter > exit || enter < 0) return std::nullopt;
  // A ray going up an axis enters through the lower face, whose normal points down that axis.
  double side = direction[face] > 0 ? -1 : 1;
  LocalHit hit{enter, origin + direction * enter, {}};
  hit.point[face] = side * half[face];
  hit.normal[face] = side;
  return hit;
}

// The sphere of `radius` around `centre`, from an origin outside it.
std::optional<LocalHit> RaySphere(D3 origin, D3 direction, D3 centre, double radius) {
  D3 offset = origin - centre;
  double c = Dot(offset, offset) - radius * radius;
  if (c < 0) return std::nullopt;  // inside
  // With a unit direction the hit solves t² + 2bt + c = 0. From (0, 0, -5) along +z at a sphere of
  // radius 1 around the origin, c = 24, b = -5 and the discriminant is 1, so t = 5 - 1 = 4.
  double b = Dot(offset, direction);
  double discriminant = b * b - c;
  if (discriminant < 0) return std::nullopt;
  double t = -b - std::sqrt(discriminant);
  if (t < 0) return std::nullopt;  // behind (from outside both roots share a sign)
  D3 point = origin + direction * t;
  D3 out = point - centre;
  double length = std::sqrt(Dot(out, out));
  // A zero radius can put the point on the centre, where no outward direction exists; up is used
  // then.
  return LocalHit{t, point, length > 0 ? out * (1 / length) : D3{0, 1, 0}};
}

// The capsule around the segment of half length `halfStraight` on `axis`: the first entry into
// the union of its side and its two end spheres (the flat ends of the side lie inside them).
std::optional<LocalHit> RayCapsule(D3 origin, D3 direction, int axis, double halfStraight, double radius) {
  // This test must cover the whole capsule: RaySphere only refuses origins inside its own sphere,
  // so a ray starting in the straight part could otherwise report entering an end sphere from
  // within.
  D3 nearestOnSegment;
  nearestOnSegment[axis] = std::clamp(origin[axis], -halfStraight, halfStraight);
  D3 fromSegment = origin - nearestOnSegment;
  if (Dot(fromSegment, fromSegment) < radius * radius) return std::nullopt;  // inside

  D3 cap;
  cap[axis] = halfStraight;
  std::optional<LocalHit> best = RaySphere(origin, direction, cap, radius);
  cap[axis] = -halfStraight;
  std::optional<LocalHit> other = RaySphere(origin, direction, cap, radius);
  if (other && (!best || other->distance < best->distance)) best = other;

  D3 o = origin;
  D3 d = direction;
  // Dropping the axis component reduces the side to a circle in a plane. The shortened direction
  // is no longer unit, hence the factor a in the quadratic, but t still measures distance along
  // the full ray.
  o[axis] = 0;
  d[axis] = 0;
  double a = Dot(d, d);
  // A ray running along the axis has no crossing with the side to solve for and can only enter
  // through an end sphere.
  if (a > 1e-18) {
    double b = Dot(o, d);
    double c = Dot(o, o) - radius * radius;
    double discriminant = b * b - a * c;
    if (discriminant >= 0) {
      double t = (-b - std::sqrt(discriminant)) / a;
      double along = origin[axis] + direction[axis] * t;
      // The quadratic describes an endless cylinder, so a crossing beyond the straight part does
      // not count; there the end spheres decide.
      if (t >= 0 && std::fabs(along) <= halfStraight && (!best || t < best->distance)) {
        // This vector runs from the axis to the surface, so its length is the radius and dividing
        // by it gives a unit normal.
        D3 out = o + d * t;
        best = LocalHit{t, origin + direction * t, out * (1 / radius)};
      }
    }
  }
  return best;
}

// Bullet's ray test, for shapes without a closed form here.
std::optional<ShapeRayHit> BulletRayHit(btCollisionObject& object, const btVector3& origin,
                                        const btVector3& direction, float maxDistance) {
  // The direction must be unit length here, since Bullet's hit fraction is turned back into a
  // distance by multiplying with maxDistance.
  btVector3 to = origin + direction * maxDistance;
  btCollisionWorld::ClosestRayResultCallback result(origin, to);
  btTransform fromPose(btQuaternion::getIdentity(), origin);
  btTransform toPose(btQuaternion::getIdentity(), to);
  btCollisionWorld::rayTestSingle(fromPose, toPose, &object, object.getCollisionShape(), object.getWorldTransform(),
                                  result);
  if (!result.hasHit()) return std::nullopt;
  const btVector3& p = result.m_hitPointWorld;
  btVector3 n = result.m_hitNormalWorld.normalized();
  return ShapeRayHit{static_cast<double>(result.m_closestHitFraction) * maxDistance, {p.x(), p.y(), p.z()},
                     {n.x(), n.y(), n.z()}};
}

}  // namespace

std::optional<ShapeRayHit> ExactRayHit(btCollisionObject& object, const btVector3& origin, const btVector3& direction,
                                       float maxDistance) {
  D3 worldDirection = FromBt(direction);
  // Callers may pass a direction of any length above zero; zero would divide by zero here.
  worldDirection = worldDirection * (1 / std::sqrt(Dot(worldDirection, worldDirection)));
  const btCollisionShape& shape = *object.getCollisionShape();
  int type = shape.getShapeType();
  if (type != BOX_SHAPE_PROXYTYPE && type != SPHERE_SHAPE_PROXYTYPE && type != CAPSULE_SHAPE_PROXYTYPE) {
    btVector3 unit(static_cast<btScalar>(worldDirection.x), static_cast<btScalar>(worldDirection.y),
                   static_cast<btScalar>(worldDirection.z));
    return BulletRayHit(object, origin, unit, maxDistance);
  }
  // Into the shape's frame: local = basisᵀ (world - position); rotations keep lengths, so
  // distances are world distances.
  const btTransform& pose = object.getWorldTransform();
  const btMatrix3x3& basis = pose.getBasis();
  D3 columns[3];
  for (int i = 0; i < 3; ++i) columns[i] = FromBt(basis.getColumn(i));
  D3 relative = FromBt(origin) - FromBt(pose.getOrigin());
  D3 localOrigin{Dot(columns[0], relative), Dot(columns[1], relative), Dot(columns[2], relative)};
  D3 localDirection{Dot(columns[0], worldDirection), Dot(columns[1], worldDirection), Dot(columns[2], worldDirection)};

  std::optional<LocalHit> local;
  if (type == BOX_SHAPE_PROXYTYPE) {
    // Bullet keeps a box's half extents reduced by the margin; this getter adds it back, giving
    // the outer size.
    local = RayBox(localOrigin, localDirection, FromBt(static_cast<const btBoxShape&>(shape).getHalfExtentsWithMargin()));
  } else if (type == SPHERE_SHAPE_PROXYTYPE) {
    local = RaySphere(localOrigin, localDirection, {}, static_cast<const btSphereShape&>(shape).getRadius());
  } else {
    // The x and z capsules derive from btCapsuleShape and share its shape type, so one cast serves
    // all three and getUpAxis tells them apart. The half height covers the straight part only.
    const auto& capsule = static_cast<const btCapsuleShape&>(shape);
    local = RayCapsule(localOrigin, localDirection, capsule.getUpAxis(), capsule.getHalfHeight(), capsule.getRadius());
  }
  if (!local || local->distance > static_cast<double>(maxDistance)) return std::nullopt;

  auto toWorld = [&](D3 v) { return columns[0] * v.x + columns[1] * v.y + columns[2] * v.z; };
  // A point needs the rotation and the position, a normal the rotation alone.
  D3 point = toWorld(local->point) + FromBt(pose.getOrigin());
  D3 normal = toWorld(local->normal);
  // The basis is stored in floats, so its columns can be slightly off unit length; normalizing
  // again removes that from the normal.
  double length = std::sqrt(Dot(normal, normal));
  normal = normal * (1 / length);
  return ShapeRayHit{local->distance,
                     {static_cast<float>(point.x), static_cast<float>(point.y), static_cast<float>(point.z)},
                     {static_cast<float>(normal.x), static_cast<float>(normal.y), static_cast<float>(normal.z)}};
}

}  // namespace engine::detail
