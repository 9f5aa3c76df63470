/*
 * Keeps a total of cooked food on one world object that is created on demand.
 */
#include "gameplay/cooked_this_run.h"

#include <limits>

#include "engine/object.h"
#include "engine/world.h"

CookedThisRun& CookedThisRun::Of(engine::World& world) {
  // Looking first makes repeated calls share one total.
  if (CookedThisRun* existing = world.FindComponent<CookedThisRun>()) return *existing;
  engine::Object& holder = world.CreateObject("CookedThisRun");
  holder.KeepAlive();
  return holder.AddComponent<CookedThisRun>();
}

void CookedThisRun::Add(std::int32_t cooked) {
  // Skipping zero and negative counts keeps total_ from going below 0, so the subtraction in the
  // overflow check cannot itself overflow.
  if (cooked <= 0) return;
  // Saturates: a run long enough to overflow still shows the most it can.
  total_ = cooked > std::numeric_limits<std::int32_t>::max() - total_ ? std::numeric_limits<std::int32_t>::max()
                                                                      : total_ + cooked;
}

ENGINE_REGISTER_COMPONENT(CookedThisRun);
