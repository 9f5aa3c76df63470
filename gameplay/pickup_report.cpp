#include "gameplay/pickup_report.h"

#include "engine/world.h"
#include "gameplay/pickups_type.h"
#include "gameplay/run_tally.h"

void PickupReport::Describe(engine::TypeBuilder<PickupReport>& t) {
  t.Field<&PickupReport::kind>("kind").Method<&PickupReport::Touched>("Touched");
}

void PickupReport::Touched() {
  // Looked up per touch, a handful of times a run: a level without a tally simply counts nothing.
  if (RunTally* tally = world().FindComponent<RunTally>()) tally->Report(static_cast<PickupsType>(kind));
}
