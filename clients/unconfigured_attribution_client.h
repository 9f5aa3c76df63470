#pragma once

#include <string>

#include "clients/attribution_client.h"

namespace clients {

// The client of a build that has no networked attribution client, or of a run that sends
// nothing: it sends nothing, and says so once (with why), on the first start or event.
class UnconfiguredAttributionClient : public AttributionClient {
 public:
  static constexpr const char* NOT_AVAILABLE =
      "this build has no networked attribution client (CMake option EMBER_NETWORK_CLIENTS is off)";

  explicit UnconfiguredAttributionClient(std::string why = NOT_AVAILABLE) : why_(std::move(why)) {}
  void Start(const AdjustConfig& config) override;
  void TrackEvent(const AdjustEvent& event) override;
  void OnPause() override {}
  void OnResume() override {}

 private:
  void SayOnce();
  std::string why_;
  bool said_ = false;
};

}  // namespace clients
