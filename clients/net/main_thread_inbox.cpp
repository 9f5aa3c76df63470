#include "clients/net/main_thread_inbox.h"

#include <utility>

#include "engine/world.h"

namespace clients::net {

void MainThreadInbox::Post(std::function<void()> callback) {
  std::lock_guard lock(mutex_);
  posted_.push_back(std::move(callback));
}

std::size_t MainThreadInbox::Drain() {
  std::vector<std::function<void()>> running;
  {
    std::lock_guard lock(mutex_);
    if (posted_.empty()) return 0;
    running.swap(posted_);
  }
  // Outside the lock: a callback may queue more work for the worker, which may post again.
  for (auto& callback : running) callback();
  return running.size();
}

void PumpEachFrame(engine::World& world, std::weak_ptr<PlatformEventsListener> listener) {
  world.AddPlatformEventPump([listener = std::move(listener)](engine::World& w) {
    if (const std::shared_ptr<PlatformEventsListener> target = listener.lock()) target->OnPlatformEvents(w);
  });
}

}  // namespace clients::net
