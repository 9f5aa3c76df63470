#pragma once

#include <cstdint>
#include <memory>

#include "engine/object.h"
#include "engine/ref.h"
#include "engine/scene_file.h"
#include "engine/type_registry.h"
#include "framework/mox_behaviour.h"
#include "gameplay/pickups_type.h"

class CoursePlan;
class PickupsItem;

// Fills the track with pickups once, at creation: from z = 10, a copy of the template of a
// random kind every random gap, until 10 units before the finish line. Its node must sit at
// the world origin without rotation or scale; the copies become its children. A level with a
// course plan lays the plan's pickups instead (their counts held in the level's bands).
class PickupsController : public MoxBehaviour {
 public:
  // Scene data.
  std::shared_ptr<const engine::Template> pickupPrefab;
  // The object whose node marks the finish line.
  engine::Ref<engine::Object> finishLine;
  // Height above the ground a copy is lifted to before it initializes (and settles on the
  // ground again).
  float pickupsHeights = 0;
  float pickupMinimumGap = 3;
  float pickupsMaximumGap = 10;
  // Not consulted by the placement.
  std::int32_t positivePickupProbability = 4;
  // When set, what is laid and where; the gaps above are not used.
  engine::Ref<CoursePlan> course;

  static void Describe(engine::TypeBuilder<PickupsController>& t);

  // Where the next pickup would go, and the kind placed last.
  float nextPickupZ() const { return nextPrefabZ; }
  std::int32_t lastPlacedIndex() const { return lastPickupsIndex; }

 protected:
  void OnCreate() override;

 private:
  void PlacePickups();
  // A copy of the template at z on the centre line, lifted by pickupsHeights; null (said in
  // the log) when the template makes none.
  engine::Object* PlaceOne(float z);
  // The copy's PickupsItem; null (said in the log) when the template carries none.
  PickupsItem* ItemOf(engine::Object& copy);

  float nextPrefabZ = 10;
  std::int32_t lastPickupsIndex = static_cast<std::int32_t>(PickupsType::BIGBOMB);
};
