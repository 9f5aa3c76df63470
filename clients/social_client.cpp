/*
 * Fills the process-wide slot with the unconfigured client whenever a read finds it null.
 */
#include "clients/social_client.h"

#include <utility>

#include "clients/unconfigured_social_client.h"

namespace clients {
namespace {
std::shared_ptr<SocialClient>& Installed() {
  static std::shared_ptr<SocialClient> client;
  return client;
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
