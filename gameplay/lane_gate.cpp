/*
 * Moves the gate once, at start, to a spot along z that keeps its clearances from the bombs.
 * OnStart gathers the bombs' z positions and ClearSpot, which touches no scene state, picks the
 * spot; x and y stay as designed.
 */
#include "gameplay/lane_gate.h"

#include <cmath>
#include <limits>
#include <vector>

#include "engine/node.h"
#include "engine/world.h"
#include "gameplay/pickups_item.h"
#include "gameplay/pickups_type.h"

void LaneGate::Describe(engine::TypeBuilder<LaneGate>& t) {
  t.Field<&LaneGate::clearanceBefore>("clearanceBefore")
      .Field<&LaneGate::clearanceAfter>("clearanceAfter")
      .Field<&LaneGate::searchRange>("searchRange");
}

float LaneGate::ClearSpot(float designZ, std::span<const float> bombZs, float clearanceBefore,
                          float clearanceAfter, float searchRange) {
  // How far a spot's clearances are from being broken: negative where a bomb lies inside them.
  const auto margin = [&](float z) {
    float worst = std::numeric_limits<float>::max();
    for (float bomb : bombZs) {
      // With clearances 4 before and 2.2 after, a gate at 10 and a bomb at 7 give 3 - 4 = -1; a
      // step to 11 gives 0, which holds. A bomb exactly at z counts as one after the gate.
      const float m = bomb < z ? (z - bomb) - clearanceBefore : (bomb - z) - clearanceAfter;
      worst = std::min(worst, m);
    }
    // Without bombs this is still the largest float, so the designed spot is kept.
    return worst;
  };
  // A range of 10 gives 40 steps each way; a negative one gives none.
  const int steps = static_cast<int>(std::floor(std::max(0.0f, searchRange) / STEP));
  float best = designZ;
  float bestMargin = margin(designZ);
  if (bestMargin >= 0) return designZ;
  // Nearest first: 0, +1, -1, +2, -2, ... steps away.
  for (int i = 1; i <= steps; ++i) {
    for (int side : {1, -1}) {
      const float z = designZ + static_cast<float>(side * i) * STEP;
      const float m = margin(z);
      if (m >= 0) return z;
      // Strictly greater, so among equally bad spots the one tried first, and thus nearest, stays.
      if (m > bestMargin) {
        bestMargin = m;
        best = z;
      }
    }
  }
  return best;
}

void LaneGate::OnStart() {
  // Every scene object has been created, the placement's pickups among them.
  std::vector<float> bombs;
  for (const PickupsItem* item : world().FindComponents<PickupsItem>()) {
    // Only z is kept, so a bomb counts whatever its x.
    if (IsBomb(item->currentPickupsIndex())) bombs.push_back(item->node().position().z);
  }
  engine::Node& self = node();
  const engine::Vec3 at = self.position();
  self.SetPosition({at.x, at.y, ClearSpot(at.z, bombs, clearanceBefore, clearanceAfter, searchRange)});
}
