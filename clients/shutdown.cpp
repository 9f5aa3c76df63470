#include "clients/shutdown.h"

#include <cstdlib>
#include <mutex>
#include <utility>
#include <vector>

#include "clients/attribution_client.h"
#include "clients/game_analytics.h"
#include "clients/social_client.h"
#if EMBER_NETWORK_CLIENTS
#include "clients/net/delivery_worker.h"
#endif

namespace clients {
namespace {
// Never destroyed: the exit handler reads it after static destructors may have run.
std::vector<std::shared_ptr<void>>& Kept() {
  static auto* kept = new std::vector<std::shared_ptr<void>>;
  return *kept;
}
}  // namespace

void ShutdownClients(std::chrono::milliseconds bound) {
#if EMBER_NETWORK_CLIENTS
  // Every client is still registered here: the one bound covers all their last requests, less
  // what the releases below take (closing an outbox folds its log into the file).
  net::DeliveryWorker::Shared()->Shutdown(bound - bound / 4);
#else
  (void)bound;
#endif
  // Then the releases, in order; an outbox writes its dropped count as it closes.
  ReleaseKeptClients();
  SocialClient::SetInstance(nullptr);
  AttributionClient::SetInstance(nullptr);
  GameAnalytics::Instance().Shutdown();
  GameAnalytics::SetInstance(nullptr);
}

void ShutdownClientsAtExit() {
  static std::once_flag once;
  std::call_once(once, [] { std::atexit([] { ShutdownClients(); }); });
}

void KeepUntilShutdown(std::shared_ptr<void> client) {
  if (client) Kept().push_back(std::move(client));
}

void ReleaseKeptClients() {
  std::vector<std::shared_ptr<void>> released;
  released.swap(Kept());
  // Later ones first, as they were made.
  while (!released.empty()) released.pop_back();
}

}  // namespace clients
