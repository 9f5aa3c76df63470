/*
 * Answers requests on the spot, inside the call itself, with the stored reason as the error text,
 * so callers must cope with a callback that runs before the call returns.
 */
#include "clients/unconfigured_social_client.h"

#include "engine/log.h"

namespace clients {

void UnconfiguredSocialClient::Init(const SocialAppSettings&, InitDelegate onInitComplete, HideDelegate,
                                    std::optional<std::string>) {
  SayOnce();
  // Runs though nothing was initialised: it tells the caller that the attempt is over, not that it
  // worked.
  if (onInitComplete) onInitComplete();
}

void UnconfiguredSocialClient::LogInWithReadPermissions(const std::vector<std::string>&,
                                                        std::function<void(const LoginResult&)> callback) {
  SayOnce();
  // The false is the cancelled flag: the caller sees a failure with a reason, not a person who
  // backed out.
  if (callback) callback(LoginResult{false, why_});
}

void UnconfiguredSocialClient::API(const std::string&, HttpMethod, std::function<void(const GraphResult&)> callback) {
  SayOnce();
  if (callback) callback(GraphResult{why_, {}, std::nullopt});
}

void UnconfiguredSocialClient::ShareLink(const std::string&, const std::string&, const std::string&,
                                         const std::string&, std::function<void(const ShareResult&)> callback) {
  SayOnce();
  if (callback) callback(ShareResult{false, why_, {}});
}

void UnconfiguredSocialClient::LogAppEvent(const std::string&, std::optional<float>, const AppEventParameters&) {
  SayOnce();
}

void UnconfiguredSocialClient::SayOnce() {
  if (said_) return;
  said_ = true;
  engine::Log::Warning("SocialClient: " + why_ + "; login, sharing and app events are off");
}

}  // namespace clients
