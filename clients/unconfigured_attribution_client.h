#pragma once

#include "clients/attribution_client.h"

namespace clients {

// The client of a build that has no networked attribution client: it sends nothing, and says
// so once, on the first start or event.
class UnconfiguredAttributionClient : public AttributionClient {
 public:
  void Start(const AdjustConfig& config) override;
  void TrackEvent(const AdjustEvent& event) override;
  void OnPause() override {}
  void OnResume() override {}

 private:
  void SayOnce();
  bool said_ = false;
};

}  // namespace clients
