#pragma once

#include "engine/math.h"

namespace engine {

// Critically damped approach of `current` toward `target`: it arrives in about `smoothTime`
// seconds without overshooting. `velocity` is the state carried from call to call. A
// non-positive deltaSeconds leaves both unchanged; smoothTime is kept above 0.0001 s.
Vec3 SmoothDamp(Vec3 current, Vec3 target, Vec3& velocity, float smoothTime, float deltaSeconds);

}  // namespace engine
