/*
 * Keeps the process-wide attribution client in one slot, which Instance fills on demand and
 * SetInstance overwrites.
 */
#include "clients/attribution_client.h"

#include <utility>

#include "clients/unconfigured_attribution_client.h"

namespace clients {
namespace {
std::shared_ptr<AttributionClient>& Installed() {
  static std::shared_ptr<AttributionClient> client;
  return client;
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
