#include "clients/shutdown.h"

#include "clients/game_analytics.h"
#if EMBER_NETWORK_CLIENTS
#include "clients/net/delivery_worker.h"
#endif

namespace clients {

void ShutdownClients(std::chrono::milliseconds bound) {
#if EMBER_NETWORK_CLIENTS
  // The shared worker first, so the bound covers every client's last requests, the analytics'
  // included; the analytics' own shutdown then finds the worker stopped.
  net::DeliveryWorker::Shared()->Shutdown(bound);
#else
  (void)bound;
#endif
  GameAnalytics::Instance().Shutdown();
}

}  // namespace clients
