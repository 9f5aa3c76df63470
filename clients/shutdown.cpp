#include "clients/shutdown.h"

#include "clients/game_analytics.h"
#if EMBER_NETWORK_CLIENTS
#include "clients/net/delivery_worker.h"
#endif

namespace clients {

void ShutdownClients(std::chrono::milliseconds bound) {
  GameAnalytics::Instance().Shutdown();
#if EMBER_NETWORK_CLIENTS
  net::DeliveryWorker::Shared()->Shutdown(bound);
#else
  (void)bound;
#endif
}

}  // namespace clients
