#pragma once

#include <cstddef>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "engine/component.h"
#include "engine/object.h"
#include "engine/ref.h"
#include "engine/routine.h"
#include "engine/type_registry.h"

namespace com::bramblewick::utility {

// Recycles scene objects by tag: a returned object is switched off and parked under the
// pool's node, and a request for that tag takes the oldest parked one before copying anew.
class PoolManager : public engine::Component {
 public:
  using engine::Component::Destroy;

  static void Describe(engine::TypeBuilder<PoolManager>&) {}

  // The oldest parked object carrying `original`'s tag (switched on, detached, as it was
  // last used), or a new copy of `original`.
  engine::Object* Instantiate(const engine::Object& original);

  // Parks `obj` under its tag 2 x killTime seconds of game time from now; until then it stays
  // active where it is. A missing object is reported in the log; one that is already parked
  // when its return ends stays queued once.
  void Destroy(engine::Ref<engine::Object> obj, float killTime);

  // Makes `howMany` copies of `original` and sends each back to the pool at once (they are
  // parked two frames later).
  void PrePopulateItem(const engine::Object& original, int howMany);

  // Destroys everything parked under the pool's node and forgets every queue.
  void ResetPoolManager();

  // The number of entries queued under `tagName`; empty when there is no queue for it.
  std::optional<std::size_t> QueuedCount(std::string_view tagName) const;

 private:
  using Queue = std::deque<engine::Ref<engine::Object>>;

  Queue& CheckTypeExist(const std::string& tagName);
  engine::Routine ReturnToPool(engine::Ref<engine::Object> obj, float killTime);

  std::map<std::string, Queue, std::less<>> poolDictionary;
};

}  // namespace com::bramblewick::utility
