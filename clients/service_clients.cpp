#include "clients/service_clients.h"

#include "clients/attribution_client.h"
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
#endif
}

ServiceClients::~ServiceClients() {
  if (attribution_) AttributionClient::SetInstance(nullptr);
  if (social_) SocialClient::SetInstance(nullptr);
}

}  // namespace clients
