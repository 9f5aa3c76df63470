#include "clients/social_client.h"

#include <utility>

#include "clients/unconfigured_social_client.h"

namespace clients {
namespace {
// Never destroyed: the exit (clients::ShutdownClients) releases the client in its order, and no
// static destructor runs a client's teardown after what it logs through is gone.
std::shared_ptr<SocialClient>& Installed() {
  static auto* client = new std::shared_ptr<SocialClient>;
  return *client;
}
}  // namespace

SocialClient& SocialClient::Instance() {
  std::shared_ptr<SocialClient>& client = Installed();
  if (!client) client = std::make_shared<UnconfiguredSocialClient>();
  // The reference shares no ownership, so a later SetInstance() can end its client's life.
  return *client;
}

void SocialClient::SetInstance(std::shared_ptr<SocialClient> client) { Installed() = std::move(client); }

}  // namespace clients
