#pragma once

#include <memory>

namespace engine {
class World;
}

namespace clients {

// The attribution and social clients of a run of the game: in a build with networked clients,
// the networked ones, keeping their queues and login in the world's data folder and delivering
// results in its frames; otherwise the default clients, which send nothing. Installed as the
// process-wide clients while this lives; after it they stay registered with the worker until the
// exit (clients::ShutdownClients) has sent what they hold. Make it after the world and before
// its first frame.
class ServiceClients {
 public:
  explicit ServiceClients(engine::World& world);
  ~ServiceClients();
  ServiceClients(const ServiceClients&) = delete;
  ServiceClients& operator=(const ServiceClients&) = delete;

 private:
  std::shared_ptr<void> attribution_;
  std::shared_ptr<void> social_;
};

}  // namespace clients
