#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace engine {
class World;
}

namespace clients::net {

// Work finished on the worker thread that must reach the game on the main thread: the worker
// posts callbacks, the main thread runs them in the order posted, in the platform-events phase
// of the frame (see PumpEachFrame).
class MainThreadInbox {
 public:
  // Any thread.
  void Post(std::function<void()> callback);
  // Main thread: runs what was posted before this call; returns how many ran.
  std::size_t Drain();

 private:
  std::mutex mutex_;
  std::vector<std::function<void()>> posted_;
};

// Something the world calls in the platform-events phase of every frame.
class PlatformEventsListener {
 public:
  virtual ~PlatformEventsListener() = default;
  virtual void OnPlatformEvents(engine::World& world) = 0;
};

// Has `world` call the listener each frame in its platform-events phase while the listener
// lives; it does not keep it alive.
void PumpEachFrame(engine::World& world, std::weak_ptr<PlatformEventsListener> listener);

}  // namespace clients::net
