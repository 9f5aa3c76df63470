/*
 * Lays pickups along the track at creation by copying one template again and again. With a course
 * plan set, position and kind come from the plan's list; otherwise a loop walks towards the
 * finish, drawing a kind and a gap for each copy. Both paths share PlaceOne, which makes and
 * positions a copy, and ItemOf, which finds the component whose Initialize gives the copy its
 * kind. The random path keeps its state in nextPrefabZ and lastPickupsIndex, which the plan path
 * leaves untouched.
 */
#include "gameplay/pickups_controller.h"

#include <string>

#include "engine/log.h"
#include "engine/node.h"
#include "engine/random.h"
#include "engine/type_registry.h"
#include "engine/world.h"
#include "gameplay/course_plan.h"
#include "gameplay/pickups_item.h"
#include "gameplay/scene_reference.h"
#include "utility/mox_extensions.h"

namespace {
// Placement starts this far down the track and stops this far before the finish line.
constexpr float TRACK_MARGIN = 10.0f;
constexpr int KIND_COUNT = static_cast<int>(PickupsType::last_index);
}  // namespace

void PickupsController::Describe(engine::TypeBuilder<PickupsController>& t) {
  t.Field<&PickupsController::pickupPrefab>("pickupPrefab")
      .Field<&PickupsController::finishLine>("finishLine")
      .Field<&PickupsController::pickupsHeights>("pickupsHeights")
      .Field<&PickupsController::pickupMinimumGap>("pickupMinimumGap")
      .Field<&PickupsController::pickupsMaximumGap>("pickupsMaximumGap")
      .Field<&PickupsController::positivePickupProbability>("positivePickupProbability")
      .Field<&PickupsController::course>("course");
}

void PickupsController::OnCreate() {
  MoxBehaviour::OnCreate();
  PlacePickups();
}

// Template and finish line are checked before the plan is looked at, so a level with a plan needs
// both set as well, although the plan path never reads the finish position.
void PickupsController::PlacePickups() {
  using gameplay_detail::ReportMissing;
  if (!pickupPrefab) return ReportMissing(*this, "PickupsController", "OnCreate", "pickupPrefab", "template");
  const engine::Object* finish = finishLine.get();
  if (finish == nullptr) return ReportMissing(*this, "PickupsController", "OnCreate", "finishLine", "object");
  if (CoursePlan* plan = course.get()) {
    for (const CoursePlan::Pickup& pickup : plan->course().pickups) {
      engine::Object* copy = PlaceOne(pickup.z);
      // A template that makes nothing would fail for each remaining entry too, so laying ends here
      // with one log entry. A copy without a PickupsItem does not stop it.
      if (copy == nullptr) return;
      if (PickupsItem* item = ItemOf(*copy)) item->Initialize(static_cast<std::int32_t>(pickup.kind));
      plan->Dress(*copy);
    }
    return;
  }
  // Written so that NaN fails too: a gap that is not positive never reaches the finish.
  if (!(pickupMinimumGap > 0) || !(pickupsMaximumGap > 0)) {
    engine::Log::Error("PickupsController \"" + name() + "\".OnCreate: pickupMinimumGap (" +
                       engine::NumberText(pickupMinimumGap) + ") and pickupsMaximumGap (" +
                       engine::NumberText(pickupsMaximumGap) +
                       ") must both be positive numbers of units; no pickup is placed");
    return;
  }
  // Worked out once, before the loop. With the finish at z 100 this is 90, and a pickup due at
  // exactly 90 is not placed. With the finish at 20 or nearer the loop never runs, because
  // nextPrefabZ begins at 10.
  const float lastZ = finish->node().position().z - TRACK_MARGIN;
  while (nextPrefabZ < lastZ) {
    engine::Object* copy = PlaceOne(nextPrefabZ);
    if (copy == nullptr) return;
    // A big bomb is always followed by food the player can see coming.
    const std::int32_t kind = lastPickupsIndex == static_cast<std::int32_t>(PickupsType::BIGBOMB)
                                  ? static_cast<std::int32_t>(PickupsType::CHICKEN)
                                  : engine::Random::Range(0, KIND_COUNT);
    // Stored even if the copy turns out to have no PickupsItem. Its initial value is BIGBOMB, so
    // the first pickup of a random track is CHICKEN.
    lastPickupsIndex = kind;
    if (PickupsItem* item = ItemOf(*copy)) item->Initialize(kind);

    // Blends between the two limits: with 3 and 10, a draw of 0.5 gives 3 + 0.5 * 7 = 6.5 units.
    const float gap =
        pickupMinimumGap + engine::Random::Range(0.0f, 1.0f) * (pickupsMaximumGap - pickupMinimumGap);
    const float next = nextPrefabZ + gap;
    // Far down a very long track a float step can be smaller than the gap's rounding.
    if (!(next > nextPrefabZ)) {
      engine::Log::Error("PickupsController \"" + name() + "\".OnCreate: at z " + engine::NumberText(nextPrefabZ) +
                         " a gap of " + engine::NumberText(gap) +
                         " no longer moves the placement forward; the track is too long, placement stops");
      return;
    }
    nextPrefabZ = next;
  }
}

engine::Object* PickupsController::PlaceOne(float z) {
  engine::Object* copy = world().Instantiate(*pickupPrefab, &node());
  if (copy == nullptr) {
    engine::Log::Error("PickupsController \"" + name() + "\".OnCreate: the template \"" + pickupPrefab->name() +
                       "\" made no object; placement stops at z " + engine::NumberText(z));
    return nullptr;
  }
  // x and z are set before the ground is probed, so that the probe runs from the spot where the
  // copy will stand and not from where the template put it.
  engine::Node& placed = copy->node();
  placed.SetLocalPosition({0, placed.localPosition().y, z});
  // Lifted above the ground first; Initialize then settles it on the ground.
  placed.SetLocalPosition({0, MoxExtensions::GetGroundHitPoint(placed).y + pickupsHeights, z});
  return copy;
}

PickupsItem* PickupsController::ItemOf(engine::Object& copy) {
  PickupsItem* item = copy.GetComponent<PickupsItem>();
  if (item == nullptr) {
    engine::Log::Error("PickupsController \"" + name() + "\".OnCreate: the template \"" + pickupPrefab->name() +
                       "\" carries no PickupsItem on its root object; the copy at z " +
                       engine::NumberText(copy.node().localPosition().z) + " stays as it is");
  }
  return item;
}

ENGINE_REGISTER_COMPONENT(PickupsController);
