#pragma once

#include <string>

#include "clients/social_client.h"

namespace clients {

// The client of a build that has no networked social client, or of a run that sends nothing:
// it never initialises, every request fails at once with why, events are dropped, and it says
// so once.
class UnconfiguredSocialClient : public SocialClient {
 public:
  // Shared by the log warning and the failed results, so a caller reads the same reason as the
  // log.
  static constexpr const char* NOT_AVAILABLE =
      "this build has no networked social client (CMake option EMBER_NETWORK_CLIENTS is off)";

  explicit UnconfiguredSocialClient(std::string why = NOT_AVAILABLE) : why_(std::move(why)) {}

  bool IsInitialized() const override { return false; }
  void Init(const SocialAppSettings& settings, InitDelegate onInitComplete, HideDelegate onHideUnity,
            std::optional<std::string> authResponse) override;
  // There is no callback to fail here, so the warning is the only sign.
  void ActivateApp() override { SayOnce(); }
  bool IsLoggedIn() const override { return false; }
  void LogInWithReadPermissions(const std::vector<std::string>& permissions,
                                std::function<void(const LoginResult&)> callback) override;
  std::optional<AccessTokenInfo> CurrentAccessToken() const override { return std::nullopt; }
  std::optional<DeviceLoginPrompt> PendingDeviceLogin() const override { return std::nullopt; }
  void API(const std::string& query, HttpMethod method, std::function<void(const GraphResult&)> callback) override;
  void ShareLink(const std::string& contentURL, const std::string& contentTitle,
                 const std::string& contentDescription, const std::string& photoURL,
                 std::function<void(const ShareResult&)> callback) override;
  void LogAppEvent(const std::string& logEvent, std::optional<float> valueToSum,
                   const AppEventParameters& parameters) override;

 private:
  void SayOnce();
  std::string why_;
  bool said_ = false;
};

}  // namespace clients
