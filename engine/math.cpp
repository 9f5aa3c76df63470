/*
 * Implements the rotations and 4 x 4 matrices behind node poses and camera views. Quaternions and
 * matrices both compose from right to left: in a * b, b acts first. Matrices are stored column by
 * column, with the translation in the last column. Rotating a vector assumes a unit quaternion,
 * which AngleAxis and LookRotation produce.
 */
#include "engine/math.h"

#include <algorithm>

namespace engine {

Quat Quat::AngleAxis(float degrees, Vec3 axis) {
  Vec3 n = axis.Normalized();
  // A quaternion holds half the angle, as it acts on a vector from both sides: 90 degrees about +y
  // gives y and w of about 0.7071.
  float half = degrees * DEG_TO_RAD * 0.5f;
  float s = std::sin(half);
  return {n.x * s, n.y * s, n.z * s, std::cos(half)};
}

// The rightmost factor acts first: roll about z, then pitch about x, then yaw about y. EulerAngles
// undoes exactly this order, so the two must change together.
Quat Quat::Euler(Vec3 degrees) {
  return AngleAxis(degrees.y, Vec3::Up()) * AngleAxis(degrees.x, Vec3::Right()) *
         AngleAxis(degrees.z, Vec3::Forward());
}

Quat operator*(Quat a, Quat b) {
  return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
          a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
          a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
          a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// Expands q * v * conjugate(q) into two cross products, which holds only for a unit q. With 90
// degrees about +y, the vector (0, 0, 1) gives t = (1.414, 0, 0) and ends as (1, 0, 0).
Vec3 operator*(Quat q, Vec3 v) {
  Vec3 u{q.x, q.y, q.z};
  Vec3 t = Cross(u, v) * 2.0f;
  return v + t * q.w + Cross(u, t);
}

Quat Quat::Normalized() const {
  float length = std::sqrt(x * x + y * y + z * z + w * w);
  if (length < 1e-9f) return Identity();
  return {x / length, y / length, z / length, w / length};
}

Vec3 Quat::EulerAngles() const {
  // Inverse of Euler(): y (yaw), x (pitch), z (roll).
  float sinPitch = 2.0f * (w * x - y * z);
  // Rounding can push the value just past 1, where asin would return NaN.
  sinPitch = Clamp(sinPitch, -1.0f, 1.0f);
  float pitch = std::asin(sinPitch);
  float yaw = std::atan2(2.0f * (w * y + x * z), 1.0f - 2.0f * (x * x + y * y));
  float roll = std::atan2(2.0f * (w * z + x * y), 1.0f - 2.0f * (x * x + z * z));
  // Brings the negative half of the range into 0 to 360: -30 becomes 330.
  auto wrap = [](float degrees) { return degrees < 0 ? degrees + 360.0f : degrees; };
  return {wrap(pitch * RAD_TO_DEG), wrap(yaw * RAD_TO_DEG), wrap(roll * RAD_TO_DEG)};
}

Quat Quat::LookRotation(Vec3 forward, Vec3 up) {
  Vec3 f = forward.Normalized();
  if (f.SquaredLength() < 1e-12f) return Identity();
  Vec3 r = Cross(up, f).Normalized();
  // Looking straight along up leaves no sideways direction, so the world's forward stands in for
  // up.
  if (r.SquaredLength() < 1e-12f) r = Cross(Vec3::Forward(), f).Normalized();
  Vec3 u = Cross(f, r);
  // Rotation matrix with columns r, u, f converted to a quaternion.
  float trace = r.x + u.y + f.z;
  Quat q;
  // Each branch first works out a component that is well away from zero, with s four times its
  // size, and divides by s to get the others. A half turn about +y has trace -1 and lands in the
  // u.y branch: s = 4, y = 1 and the rest 0.
  if (trace > 0) {
    float s = std::sqrt(trace + 1.0f) * 2.0f;
    q = {(u.z - f.y) / s, (f.x - r.z) / s, (r.y - u.x) / s, 0.25f * s};
  } else if (r.x > u.y && r.x > f.z) {
    float s = std::sqrt(1.0f + r.x - u.y - f.z) * 2.0f;
    q = {0.25f * s, (u.x + r.y) / s, (f.x + r.z) / s, (u.z - f.y) / s};
  } else if (u.y > f.z) {
    float s = std::sqrt(1.0f + u.y - r.x - f.z) * 2.0f;
    q = {(u.x + r.y) / s, 0.25f * s, (f.y + u.z) / s, (f.x - r.z) / s};
  } else {
    float s = std::sqrt(1.0f + f.z - r.x - u.y) * 2.0f;
    q = {(f.x + r.z) / s, (f.y + u.z) / s, 0.25f * s, (r.y - u.x) / s};
  }
  return q.Normalized();
}

Quat Slerp(Quat a, Quat b, float t) {
  t = Clamp01(t);
  float cosTheta = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
  // q and -q are the same rotation; flipping one makes the blend take the shorter way round.
  if (cosTheta < 0) {
    b = {-b.x, -b.y, -b.z, -b.w};
    cosTheta = -cosTheta;
  }
  // Below about 1.8 degrees between the two, sinTheta nears zero and the divisions lose precision;
  // a straight blend, normalized, is close enough.
  if (cosTheta > 0.9995f) {
    return Quat{Lerp(a.x, b.x, t), Lerp(a.y, b.y, t), Lerp(a.z, b.z, t), Lerp(a.w, b.w, t)}
        .Normalized();
  }
  float theta = std::acos(cosTheta);
  float sinTheta = std::sin(theta);
  float wa = std::sin((1 - t) * theta) / sinTheta;
  float wb = std::sin(t * theta) / sinTheta;
  return {a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb};
}

float Angle(Quat a, Quat b) {
  // The absolute value treats q and -q as equal, and the cap at 1 keeps rounding from giving acos
  // a NaN.
  float d = std::fabs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w);
  return 2.0f * std::acos(std::min(d, 1.0f)) * RAD_TO_DEG;
}

// Scales, then rotates, then moves: the columns are the rotated axes times their scale, followed
// by the position. With scale 2, no rotation and position (5, 0, 0), the point (1, 0, 0) lands at
// (7, 0, 0).
Mat4 Mat4::Trs(Vec3 p, Quat q, Vec3 s) {
  Vec3 r = q * Vec3{s.x, 0, 0};
  Vec3 u = q * Vec3{0, s.y, 0};
  Vec3 f = q * Vec3{0, 0, s.z};
  return {{r.x, r.y, r.z, 0, u.x, u.y, u.z, 0, f.x, f.y, f.z, 0, p.x, p.y, p.z, 1}};
}

Mat4 Mat4::Perspective(float fovYDegrees, float aspect, float nearPlane, float farPlane) {
  float f = 1.0f / std::tan(fovYDegrees * DEG_TO_RAD * 0.5f);
  Mat4 out{{0}};
  // Right-handed view space looking down -z, as the camera's node looks down its +z.
  out.At(0, 0) = f / aspect;
  out.At(1, 1) = f;
  // Together with w = -z these map the near plane to -1 and the far plane to 1. For planes 1 and 3
  // the entries are -2 and -3: z = -1 gives -1 / 1, and z = -3 gives 3 / 3.
  out.At(2, 2) = (farPlane + nearPlane) / (nearPlane - farPlane);
  out.At(2, 3) = 2.0f * farPlane * nearPlane / (nearPlane - farPlane);
  out.At(3, 2) = -1.0f;
  return out;
}

// Sets only scale and depth and keeps Mat4's defaults elsewhere. Depth is linear here: for planes
// 1 and 3, z = -1 maps to -1 and z = -3 to 1. A half height of 5 with aspect 2 maps x = 10 to 1.
Mat4 Mat4::Orthographic(float halfHeight, float aspect, float nearPlane, float farPlane) {
  Mat4 out;
  out.At(0, 0) = 1.0f / (halfHeight * aspect);
  out.At(1, 1) = 1.0f / halfHeight;
  out.At(2, 2) = -2.0f / (farPlane - nearPlane);
  out.At(2, 3) = -(farPlane + nearPlane) / (farPlane - nearPlane);
  return out;
}

Mat4 operator*(const Mat4& a, const Mat4& b) {
  Mat4 out{{0}};
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 4; ++column) {
      float sum = 0;
      for (int k = 0; k < 4; ++k) sum += a.At(row, k) * b.At(k, column);
      out.At(row, column) = sum;
    }
  }
  return out;
}

// Ignores the bottom row, so a projection has to go through TransformProjected.
Vec3 Mat4::TransformPoint(Vec3 p) const {
  return {At(0, 0) * p.x + At(0, 1) * p.y + At(0, 2) * p.z + At(0, 3),
          At(1, 0) * p.x + At(1, 1) * p.y + At(1, 2) * p.z + At(1, 3),
          At(2, 0) * p.x + At(2, 1) * p.y + At(2, 2) * p.z + At(2, 3)};
}

Vec3 Mat4::TransformProjected(Vec3 p) const {
  Vec3 v = TransformPoint(p);
  float w = At(3, 0) * p.x + At(3, 1) * p.y + At(3, 2) * p.z + At(3, 3);
  // Points level with the eye have w near zero and come back undivided.
  return std::fabs(w) > 1e-12f ? v / w : v;
}

// Leaves out the translation but keeps any scale, so the result need not be unit length.
Vec3 Mat4::TransformDirection(Vec3 d) const {
  return {At(0, 0) * d.x + At(0, 1) * d.y + At(0, 2) * d.z,
          At(1, 0) * d.x + At(1, 1) * d.y + At(1, 2) * d.z,
          At(2, 0) * d.x + At(2, 1) * d.y + At(2, 2) * d.z};
}

Mat4 Mat4::Inverse() const {
  // Cofactor expansion; the matrices here are small and inverted rarely.
  const float* a = m;
  float inv[16];
  inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] +
           a[9] * a[7] * a[14] + a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
  inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] -
           a[8] * a[7] * a[14] - a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
  inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] +
           a[8] * a[7] * a[13] + a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
  inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] -
            a[8] * a[6] * a[13] - a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
  inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] -
           a[9] * a[3] * a[14] - a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
  inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] +
           a[8] * a[3] * a[14] + a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
  inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] -
           a[8] * a[3] * a[13] - a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
  inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] +
            a[8] * a[2] * a[13] + a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
  inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] +
           a[5] * a[3] * a[14] + a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
  inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] -
           a[4] * a[3] * a[14] - a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
  inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] +
            a[4] * a[3] * a[13] + a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
  inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] -
            a[4] * a[2] * a[13] - a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
  inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] -
           a[5] * a[3] * a[10] - a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
  inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] +
           a[4] * a[3] * a[10] + a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
  inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] -
            a[4] * a[3] * a[9] - a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
  inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] +
            a[4] * a[2] * a[9] + a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
  // The first row times the first column of the adjugate built above, which reuses cofactors
  // already computed.
  float det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
  Mat4 out;
  // A matrix that cannot be inverted yields a default Mat4 with no other signal. The limit is tiny
  // so that small scales still pass: 0.001 on all axes has a determinant of 1e-9.
  if (std::fabs(det) < 1e-20f) return out;
  for (int i = 0; i < 16; ++i) out.m[i] = inv[i] / det;
  return out;
}

}  // namespace engine
