#include "clients/service_clients.h"

#include "clients/attribution_client.h"
#include "clients/shutdown.h"
#include "clients/social_client.h"
#include "engine/world.h"

#if EMBER_NETWORK_CLIENTS
#include "clients/net/networked_attribution_client.h"
#include "engine/private_files.h"
#include "clients/net/networked_social_client.h"
#endif

namespace clients {

ServiceClients::ServiceClients([[maybe_unused]] engine::World& world) {
#if EMBER_NETWORK_CLIENTS
  // A new run's clients take the place of the ones an earlier run left for the exit.
  ReleaseKeptClients();
  const std::filesystem::path folder = world.dataFolder() / "services";
  engine::MakePrivateFolder(folder);
  net::NetworkedAttributionSettings attributionSettings;
  attributionSettings.dataFolder = folder;
  auto attribution = net::NetworkedAttributionClient::Create(attributionSettings);
  attribution->AttachTo(world);
  AttributionClient::SetInstance(attribution);
  attribution_ = attribution;

  net::NetworkedSocialSettings socialSettings;
  socialSettings.dataFolder = folder;
  auto social = net::NetworkedSocialClient::Create(socialSettings);
  social->AttachTo(world);
  SocialClient::SetInstance(social);
  social_ = social;
  ShutdownClientsAtExit();
#endif
}

ServiceClients::~ServiceClients() {
  // The process-wide clients are the default ones again, but these stay registered until the
  // exit has sent what they hold.
  if (attribution_) AttributionClient::SetInstance(nullptr);
  if (social_) SocialClient::SetInstance(nullptr);
  KeepUntilShutdown(std::move(attribution_));
  KeepUntilShutdown(std::move(social_));
}

}  // namespace clients
