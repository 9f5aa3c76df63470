#include "clients/attribution_client.h"

#include <utility>

#include "clients/unconfigured_attribution_client.h"

namespace clients {
namespace {
// Never destroyed: the exit (clients::ShutdownClients) releases the client in its order, and no
// static destructor runs a client's teardown after what it logs through is gone.
std::shared_ptr<AttributionClient>& Installed() {
  static auto* client = new std::shared_ptr<AttributionClient>;
  return *client;
}
}  // namespace

const char* ToString(AdjustEnvironment environment) {
  return environment == AdjustEnvironment::PRODUCTION ? "production" : "sandbox";
}

AttributionClient& AttributionClient::Instance() {
  // Bound by reference, so the default made below stays installed; after SetInstance(nullptr) the
  // next call makes a new one.
  std::shared_ptr<AttributionClient>& client = Installed();
  if (!client) client = std::make_shared<UnconfiguredAttributionClient>();
  return *client;
}

void AttributionClient::SetInstance(std::shared_ptr<AttributionClient> client) { Installed() = std::move(client); }

}  // namespace clients
