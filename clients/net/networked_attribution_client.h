#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "clients/attribution_client.h"
#include "clients/net/delivery_worker.h"
#include "clients/net/main_thread_inbox.h"
#include "clients/net/outbox.h"

namespace engine {
class World;
}

namespace clients::net {

struct NetworkedAttributionSettings {
  // Where the outbox, the device id and the recent transaction ids are kept.
  std::filesystem::path dataFolder;
  // The service's server-to-server base address, unless the configuration names another.
  std::string serverAddress = "https://app.adjust.com";
  TransportSettings transport;
  RetryPolicy retry;
  // With event buffering on, events go together once this many wait or the oldest has waited
  // this long.
  std::size_t bufferLimit = 10;
  std::chrono::milliseconds bufferDelay{60'000};
  // Null: the process's shared worker.
  std::shared_ptr<DeliveryWorker> worker;
};

// The attribution client that speaks the service's server-to-server interface: a start sends a
// session, each event goes as form fields (app_token, event_token, s2s=1, the persistent
// random device id as web_uuid, created_at_unix, environment, revenue and currency when set).
// Everything goes through a durable outbox: events tracked before the start, during the start
// delay, while paused (unless sending in the background) or while offline wait there, across
// runs and crashes. A revenue event whose transaction id was among the last ones tracked is
// dropped with a log line. Main thread only, apart from what the worker calls.
class NetworkedAttributionClient : public AttributionClient,
                                   public PlatformEventsListener,
                                   public std::enable_shared_from_this<NetworkedAttributionClient> {
 public:
  // How many transaction ids are remembered.
  static constexpr std::size_t REMEMBERED_TRANSACTIONS = 32;

  static std::shared_ptr<NetworkedAttributionClient> Create(NetworkedAttributionSettings settings);
  ~NetworkedAttributionClient() override;

  void Start(const AdjustConfig& config) override;
  void TrackEvent(const AdjustEvent& event) override;
  void OnPause() override;
  void OnResume() override;

  // Results arrive, and timed sends begin, in the world's platform-events phase.
  void AttachTo(engine::World& world);
  void OnPlatformEvents(engine::World& world) override;

  const std::string& deviceId() const { return deviceId_; }
  Outbox& outbox() { return *outbox_; }
  std::size_t delivered() const { return delivered_; }

 private:
  class Sender;
  explicit NetworkedAttributionClient(NetworkedAttributionSettings settings);
  void Queue(const std::string& kind, const std::string& eventToken, const AdjustEvent* event);
  bool SeenTransaction(const std::string& id);
  void Delivered(const DeliveryReport& report);

  NetworkedAttributionSettings settings_;
  std::string deviceId_;
  std::shared_ptr<Outbox> outbox_;
  std::shared_ptr<MainThreadInbox> inbox_ = std::make_shared<MainThreadInbox>();
  std::shared_ptr<Sender> sender_;
  std::shared_ptr<DeliveryWorker> worker_;
  int channelId_ = 0;
  std::deque<std::string> transactions_;
  bool started_ = false;
  bool tokenMissingSaid_ = false;
  bool waitingForDelay_ = false;
  std::int64_t sendAfterMs_ = 0;
  bool buffering_ = false;
  std::size_t delivered_ = 0;
  AdjustLogLevel logLevel_ = AdjustLogLevel::INFO;
};

}  // namespace clients::net
