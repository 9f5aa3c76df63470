/*
 * Drops every session start and event, and sends both through one guarded warning, so the log
 * gives the reason once per object.
 */
#include "clients/unconfigured_attribution_client.h"

#include "engine/log.h"

namespace clients {

void UnconfiguredAttributionClient::Start(const AdjustConfig&) { SayOnce(); }

void UnconfiguredAttributionClient::TrackEvent(const AdjustEvent&) { SayOnce(); }

void UnconfiguredAttributionClient::SayOnce() {
  if (said_) return;
  said_ = true;
  engine::Log::Warning("AttributionClient: " + why_ + "; sessions and events are not sent");
}

}  // namespace clients
