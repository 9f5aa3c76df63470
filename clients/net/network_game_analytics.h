#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "clients/game_analytics.h"
#include "clients/net/delivery_worker.h"

namespace clients::net {

// The game-analytics client that reaches a collector. Each progression event is queued in
// <dataFolder>/game-analytics-outbox.db with its id, the session id (new each start), the
// anonymous user id (random, kept in <dataFolder>/game-analytics-user-id), the client's time and
// the build version. The worker sends batches (up to BATCH_LIMIT events, or what is queued once
// the oldest has waited BATCH_DELAY) as one gzip'd JSON array to <collectorUrl>/<gameKey>/events,
// with an Authorization header holding the base64 HMAC-SHA256 of the gzip'd body under the
// secret key. Progression names must match PROGRESSION_PATTERN; others are dropped with a log line.
// Main thread, except what the worker calls.
class NetworkGameAnalytics : public GameAnalytics {
 public:
  static constexpr const char* OUTBOX_FILE = "game-analytics-outbox.db";
  static constexpr const char* USER_ID_FILE = "game-analytics-user-id";
  static constexpr std::size_t BATCH_LIMIT = 100;
  static constexpr std::chrono::milliseconds BATCH_DELAY{3000};
  // Letters, digits, spaces and -_.()!?, 1 to 64 characters.
  static bool IsSafeProgressionName(std::string_view name);

  // Sends through `worker` (the process's shared one by default); tests shorten the retry
  // policy and add a CA through `channel`.
  explicit NetworkGameAnalytics(std::shared_ptr<DeliveryWorker> worker = DeliveryWorker::Shared(),
                                ChannelSettings channel = {});
  ~NetworkGameAnalytics() override;

  void Initialize(const Settings& settings) override;
  bool isInitialized() const override { return initialized_; }
  void AddProgressionEvent(ProgressionStatus status, std::string_view progression01,
                           std::string_view progression02) override;
  void OnPlatformEvents(engine::World& world) override;
  void Shutdown() override;

  const std::string& sessionId() const { return sessionId_; }
  const std::string& userId() const { return userId_; }
  // Null before Initialize.
  Outbox* outbox() const { return outbox_.get(); }

 private:
  class Sender;

  std::shared_ptr<DeliveryWorker> worker_;
  ChannelSettings channelTemplate_;
  std::shared_ptr<Sender> sender_;
  std::shared_ptr<MainThreadInbox> inbox_ = std::make_shared<MainThreadInbox>();
  std::shared_ptr<Outbox> outbox_;
  int channelId_ = 0;
  bool initialized_ = false;
  bool paused_ = false;
  std::string sessionId_;
  std::string userId_;
  std::string buildVersion_;
};

}  // namespace clients::net
