/*
 * Holds the process-wide analytics client in one shared pointer and decides which client fills it.
 * Start picks a client, initialises it, arranges its release at exit and has the world call it in
 * the platform-events phase. Instance fills an empty slot with the local client, so callers get a
 * usable object in any order. The slot has no lock.
 */
#include "clients/game_analytics.h"

#include <utility>

#include "clients/local_game_analytics.h"
#include "clients/shutdown.h"
#include "engine/log.h"
#include "engine/world.h"
#if EMBER_NETWORK_CLIENTS
#include "clients/net/network_game_analytics.h"
#endif

namespace clients {
namespace {
// Never destroyed: the exit (clients::ShutdownClients) releases the client in its order, and no
// static destructor runs a client's teardown after what it logs through is gone.
std::shared_ptr<GameAnalytics>& Installed() {
  static auto* client = new std::shared_ptr<GameAnalytics>;
  return *client;
}
}  // namespace

std::string_view ToString(ProgressionStatus status) {
  switch (status) {
    case ProgressionStatus::Start: return "start";
    case ProgressionStatus::Complete: return "complete";
    case ProgressionStatus::Fail: return "fail";
  }
  // Reached only by a value cast into the enum from outside its three names.
  return "unknown";
}

GameAnalytics& GameAnalytics::Instance() {
  std::shared_ptr<GameAnalytics>& client = Installed();
  if (!client) client = std::make_shared<LocalGameAnalytics>();
  return *client;
}

GameAnalytics& GameAnalytics::Start(const Settings& settings, engine::World& world) {
  std::shared_ptr<GameAnalytics>& client = Installed();
  // A client already in the slot is kept whatever the settings say, and is only initialised again
  // below.
  if (!client) {
    if (!settings.anyCollectorSetting()) {
      engine::Log::Info(
          "GameAnalytics: no collector is configured (the boot scene's gameAnalyticsCollectorUrl, "
          "gameAnalyticsGameKey and gameAnalyticsSecretKey are empty); events are kept on this machine and not sent");
    } else {
#if EMBER_NETWORK_CLIENTS
      client = std::make_shared<net::NetworkGameAnalytics>();
#else
      engine::Log::Warning(
          "GameAnalytics: this build has no network clients; the collector settings are ignored and events are "
          "kept on this machine");
#endif
    }
  }
  // Where nothing was installed above, this call puts the local client in the slot.
  GameAnalytics& chosen = Instance();
  chosen.Initialize(settings);
  ShutdownClientsAtExit();
  // A weak pointer, so the world does not keep a client alive after SetInstance or the exit lets
  // go of it.
  world.AddPlatformEventPump([weak = std::weak_ptr<GameAnalytics>(Installed())](engine::World& w) {
    if (const std::shared_ptr<GameAnalytics> target = weak.lock()) target->OnPlatformEvents(w);
  });
  return chosen;
}

void GameAnalytics::SetInstance(std::shared_ptr<GameAnalytics> client) { Installed() = std::move(client); }

}  // namespace clients
