#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "engine/render/mesh.h"

// Built-in shapes, centred on the origin, one unit across:
//   "box"      1 x 1 x 1
//   "sphere"   diameter 1
//   "cylinder" diameter 1, 2 high along y, capped
//   "capsule"  diameter 1, 2 high along y (a cylinder of height 1 with half spheres on its ends)
//   "plane"    1 x 1 in x and z, facing +y
//   "cone"     base diameter 1 at y = -0.5, tip at y = +0.5
// Cylinder and capsule are 2 high so that one scaled like a capsule collider lines up with it.
namespace engine {

// Null for a name that is not one of the above.
std::shared_ptr<const Mesh> MakePrimitiveMesh(std::string_view name);
// "box, sphere, ...", for messages that say what is accepted.
std::string PrimitiveMeshNames();

}  // namespace engine
