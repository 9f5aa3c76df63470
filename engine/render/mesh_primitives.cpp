#include "engine/render/mesh_primitives.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace engine {
namespace {

// How finely round shapes are cut: segments around the y axis, and rings from a pole to the
// equator for the sphere's and capsule's round parts.
struct Roundness {
  int segments;
  int quarterRings;
};

struct MeshDetailLevel {
  float belowPixels;
  Roundness roundness;
};

// The full detail, and the coarser stand-ins with the on-screen radius (of the mesh's bounding
// sphere, in pixels) under which each is drawn. A circle of radius R cut into N segments
// strays R (1 - cos(pi / N)) from the true outline: 16 segments stay within about half a pixel
// of it up to a bounding radius of 50 pixels (a sphere of radius 29), 8 up to 14.
constexpr Roundness FULL{32, 8};
constexpr MeshDetailLevel COARSER[] = {{50.0f, {16, 4}}, {14.0f, {8, 2}}};

// Around the y axis; at angle 0 it points to +z and turns toward -x, so texture u grows to
// the right of someone looking at the shape from outside.
Vec3 Around(int segment, int segments) {
  const float angle = 2.0f * PI * static_cast<float>(segment) / static_cast<float>(segments);
  return {-std::sin(angle), 0.0f, std::cos(angle)};
}

class MeshBuilder {
 public:
  MeshBuilder(std::string name, int segments) : segments_(segments) { mesh_->name = std::move(name); }

  std::uint32_t Vertex(Vec3 position, Vec3 normal, Vec2 uv) {
    mesh_->positions.push_back(position);
    mesh_->normals.push_back(normal.Normalized());
    mesh_->uvs.push_back(uv);
    return static_cast<std::uint32_t>(mesh_->positions.size() - 1);
  }
  void Triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    mesh_->indices.insert(mesh_->indices.end(), {a, b, c});
  }

  // A square facing `normal`, `up` along its v, centred at centre, 2 * half across.
  void Quad(Vec3 centre, Vec3 normal, Vec3 up, float half) {
    const Vec3 right = Cross(normal, up);
    constexpr std::array<Vec2, 4> corners{{{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}};
    std::array<std::uint32_t, 4> at{};
    for (std::size_t k = 0; k < corners.size(); ++k) {
      const Vec2 c = corners[k];
      at[k] = Vertex(centre + (right * c.x + up * c.y) * half, normal, {(c.x + 1) * 0.5f, (c.y + 1) * 0.5f});
    }
    Triangle(at[0], at[2], at[1]);
    Triangle(at[0], at[3], at[2]);
  }

  // One circle of a surface of revolution: its radius and height, and the outward normal as
  // (away from the axis, along y).
  struct Ring {
    float radius;
    float y;
    Vec2 normal;
    float v;
  };

  // Joins consecutive rings, top first, into bands.
  void Lathe(const std::vector<Ring>& rings) {
    std::vector<std::uint32_t> previous;
    for (std::size_t i = 0; i < rings.size(); ++i) {
      const Ring& ring = rings[i];
      std::vector<std::uint32_t> row;
      for (int s = 0; s <= segments_; ++s) {
        const Vec3 out = Around(s, segments_);
        row.push_back(Vertex(out * ring.radius + Vec3{0, ring.y, 0}, out * ring.normal.x + Vec3{0, ring.normal.y, 0},
                             {static_cast<float>(s) / static_cast<float>(segments_), ring.v}));
      }
      if (i > 0) {
        const bool topIsPoint = rings[i - 1].radius <= 0.0f;
        const bool bottomIsPoint = ring.radius <= 0.0f;
        for (std::size_t s = 0; s < static_cast<std::size_t>(segments_); ++s) {
          if (!topIsPoint) Triangle(previous[s], previous[s + 1], row[s]);
          if (!bottomIsPoint) Triangle(previous[s + 1], row[s + 1], row[s]);
        }
      }
      previous = std::move(row);
    }
  }

  // A flat round cap at height y facing up or down.
  void Disc(float radius, float y, bool facingUp) {
    const Vec3 normal = facingUp ? Vec3::Up() : Vec3::Down();
    const std::uint32_t centre = Vertex({0, y, 0}, normal, {0.5f, 0.5f});
    std::vector<std::uint32_t> rim;
    for (int s = 0; s <= segments_; ++s) {
      const Vec3 out = Around(s, segments_);
      rim.push_back(Vertex(out * radius + Vec3{0, y, 0}, normal, {0.5f + out.x * 0.5f, 0.5f + out.z * 0.5f}));
    }
    for (std::size_t s = 0; s < static_cast<std::size_t>(segments_); ++s) {
      if (facingUp) {
        Triangle(centre, rim[s + 1], rim[s]);
      } else {
        Triangle(centre, rim[s], rim[s + 1]);
      }
    }
  }

  std::shared_ptr<Mesh> Finish() { return std::move(mesh_); }

 private:
  int segments_;
  std::shared_ptr<Mesh> mesh_ = std::make_shared<Mesh>();
};

// Rings of part of a sphere of radius 0.5 around centreY, from angle `from` to `to` (0 at the
// top pole, PI at the bottom one); v runs 0..1 from bottomY to topY.
void AddSphereRings(std::vector<MeshBuilder::Ring>& rings, float centreY, float from, float to, int count,
                    float bottomY, float topY) {
  for (int i = 0; i <= count; ++i) {
    const float angle = from + (to - from) * static_cast<float>(i) / static_cast<float>(count);
    const float y = centreY + 0.5f * std::cos(angle);
    const float radius = std::max(0.0f, 0.5f * std::sin(angle));
    rings.push_back({radius < 1e-6f ? 0.0f : radius, y, {std::sin(angle), std::cos(angle)},
                     (y - bottomY) / (topY - bottomY)});
  }
}

std::shared_ptr<Mesh> Box(Roundness) {
  MeshBuilder b("box", 0);
  b.Quad({0.5f, 0, 0}, Vec3::Right(), Vec3::Up(), 0.5f);
  b.Quad({-0.5f, 0, 0}, -Vec3::Right(), Vec3::Up(), 0.5f);
  b.Quad({0, 0.5f, 0}, Vec3::Up(), Vec3::Forward(), 0.5f);
  b.Quad({0, -0.5f, 0}, Vec3::Down(), -Vec3::Forward(), 0.5f);
  b.Quad({0, 0, 0.5f}, Vec3::Forward(), Vec3::Up(), 0.5f);
  b.Quad({0, 0, -0.5f}, -Vec3::Forward(), Vec3::Up(), 0.5f);
  return b.Finish();
}

std::shared_ptr<Mesh> Plane(Roundness) {
  MeshBuilder b("plane", 0);
  b.Quad({0, 0, 0}, Vec3::Up(), Vec3::Forward(), 0.5f);
  return b.Finish();
}

std::shared_ptr<Mesh> Sphere(Roundness round) {
  MeshBuilder b("sphere", round.segments);
  std::vector<MeshBuilder::Ring> rings;
  AddSphereRings(rings, 0.0f, 0.0f, PI, round.quarterRings * 2, -0.5f, 0.5f);
  b.Lathe(rings);
  return b.Finish();
}

std::shared_ptr<Mesh> Capsule(Roundness round) {
  MeshBuilder b("capsule", round.segments);
  std::vector<MeshBuilder::Ring> rings;
  AddSphereRings(rings, 0.5f, 0.0f, PI * 0.5f, round.quarterRings, -1.0f, 1.0f);
  AddSphereRings(rings, -0.5f, PI * 0.5f, PI, round.quarterRings, -1.0f, 1.0f);
  b.Lathe(rings);
  return b.Finish();
}

std::shared_ptr<Mesh> Cylinder(Roundness round) {
  MeshBuilder b("cylinder", round.segments);
  b.Lathe({{0.5f, 1.0f, {1, 0}, 1.0f}, {0.5f, -1.0f, {1, 0}, 0.0f}});
  b.Disc(0.5f, 1.0f, true);
  b.Disc(0.5f, -1.0f, false);
  return b.Finish();
}

std::shared_ptr<Mesh> Cone(Roundness round) {
  MeshBuilder b("cone", round.segments);
  // The side rises 1 over a radius of 0.5, so its normal leans (1, 0.5) outward.
  const Vec2 slant{1.0f, 0.5f};
  b.Lathe({{0.0f, 0.5f, slant, 1.0f}, {0.5f, -0.5f, slant, 0.0f}});
  b.Disc(0.5f, -0.5f, false);
  return b.Finish();
}

struct Primitive {
  std::string_view name;
  std::shared_ptr<Mesh> (*make)(Roundness);
  bool round;  // gets coarser stand-ins
};

constexpr std::array<Primitive, 6> PRIMITIVES{{
    {"box", Box, false},
    {"sphere", Sphere, true},
    {"cylinder", Cylinder, true},
    {"capsule", Capsule, true},
    {"plane", Plane, false},
    {"cone", Cone, true},
}};

}  // namespace

std::shared_ptr<const Mesh> MakePrimitiveMesh(std::string_view name) {
  for (const Primitive& primitive : PRIMITIVES) {
    if (primitive.name != name) continue;
    std::shared_ptr<Mesh> mesh = primitive.make(FULL);
    if (primitive.round) {
      for (const MeshDetailLevel& level : COARSER) mesh->coarser.push_back({level.belowPixels, primitive.make(level.roundness)});
    }
    return mesh;
  }
  return nullptr;
}

std::string PrimitiveMeshNames() {
  std::string names;
  for (const Primitive& primitive : PRIMITIVES) {
    if (!names.empty()) names += ", ";
    names += primitive.name;
  }
  return names;
}

}  // namespace engine
