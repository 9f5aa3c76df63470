#include "utility/pool_manager.h"

#include "engine/log.h"
#include "engine/world.h"

namespace com::bramblewick::utility {

engine::Object* PoolManager::Instantiate(const engine::Object& original) {
  Queue& queue = CheckTypeExist(original.tag());
  while (!queue.empty()) {
    engine::Ref<engine::Object> parked = queue.front();
    queue.pop_front();
    // Something else may have destroyed a parked object; its entry is skipped.
    engine::Object* obj = parked.get();
    if (obj == nullptr || obj->isDestroying()) continue;
    obj->node().SetParent(nullptr, true);
    obj->SetActive(true);
    return obj;
  }
  return world().Instantiate(original);
}

void PoolManager::Destroy(engine::Ref<engine::Object> obj, float killTime) {
  StartRoutine(ReturnToPool(obj, killTime));
}

void PoolManager::PrePopulateItem(const engine::Object& original, int howMany) {
  CheckTypeExist(original.tag());
  for (int i = 0; i < howMany; ++i) {
    engine::Object* copy = world().Instantiate(original);
    StartRoutine(ReturnToPool(engine::Ref<engine::Object>(copy), 0.0f));
  }
}

void PoolManager::ResetPoolManager() {
  // From the last child to the first: Destroy() only marks, but the order is the documented one.
  engine::Node& pool = node();
  for (int i = pool.childCount() - 1; i >= 0; --i) pool.child(i).object().Destroy();
  poolDictionary = {};
}

std::optional<std::size_t> PoolManager::QueuedCount(std::string_view tagName) const {
  auto found = poolDictionary.find(tagName);
  if (found == poolDictionary.end()) return std::nullopt;
  return found->second.size();
}

PoolManager::Queue& PoolManager::CheckTypeExist(const std::string& tagName) {
  return poolDictionary.try_emplace(tagName).first->second;
}

// The object goes back after two waits of killTime, not one: callers rely on that timing.
engine::Routine PoolManager::ReturnToPool(engine::Ref<engine::Object> obj, float killTime) {
  co_await engine::Seconds{killTime};
  if (!obj || obj->isDestroying()) {
    engine::Log::Warning("A null object can't be stored in pooler.");
    co_return;
  }
  CheckTypeExist(obj->tag());
  co_await engine::Seconds{killTime};
  if (!obj || obj->isDestroying()) co_return;
  // Returned twice while out: the first return parked and queued it already. A second entry
  // would hand the one object out to two callers.
  if (!obj->activeSelf() && obj->node().parent() == &node()) co_return;
  obj->SetActive(false);
  obj->node().SetParent(&node(), true);
  // Under the tag it carries now; a reset since the first wait gets its queue made again so the
  // object stays reachable.
  CheckTypeExist(obj->tag()).push_back(obj);
}

}  // namespace com::bramblewick::utility
