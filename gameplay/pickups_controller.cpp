#include "gameplay/pickups_controller.h"

void PickupsController::Describe(engine::TypeBuilder<PickupsController>& t) {
  t.Field<&PickupsController::pickupPrefab>("pickupPrefab")
      .Field<&PickupsController::finishLine>("finishLine")
      .Field<&PickupsController::pickupsHeights>("pickupsHeights")
      .Field<&PickupsController::pickupMinimumGap>("pickupMinimumGap")
      .Field<&PickupsController::pickupsMaximumGap>("pickupsMaximumGap")
      .Field<&PickupsController::positivePickupProbability>("positivePickupProbability");
}

void PickupsController::OnCreate() { MoxBehaviour::OnCreate(); }
void PickupsController::PlacePickups() {}

ENGINE_REGISTER_COMPONENT(PickupsController);
