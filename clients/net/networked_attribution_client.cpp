/*
 * Queues sessions and events in a durable outbox and turns them one at a time into form posts.
 * Main-thread calls append JSON payloads and wake the delivery worker, whose BuildRequest call on
 * Sender either makes a request or returns nothing, which leaves the event waiting. Sender holds a
 * locked copy of the state that decides this: start, token, delay, pause and buffering. Create
 * must be used, since it links Sender back to the client and adds the channel. OnPlatformEvents
 * has to run regularly, because it drains results and wakes the worker when a delay or buffer
 * ends.
 */
#include "clients/net/networked_attribution_client.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <sstream>

#include "clients/net/form_encoding.h"
#include "clients/net/private_file.h"
#include "clients/net/redaction.h"
#include "engine/world.h"

namespace clients::net {
namespace {
constexpr const char* NAME = "AttributionClient";

// Fifteen significant digits keep 4.99 as "4.99" where seventeen would give 4.9900000000000002,
// while the stream's default of six would cut 12345.67 to 12345.7.
std::string RevenueText(double amount) {
  std::ostringstream out;
  out.precision(15);
  out << amount;
  return out.str();
}
}  // namespace

// What the worker reads to build requests; the main thread changes it under the lock.
class NetworkedAttributionClient::Sender : public Channel {
 public:
  std::mutex mutex;
  bool started = false;
  std::string appToken;
  std::string environment = "sandbox";
  std::string serverAddress;
  std::string deviceId;
  std::int64_t sendAfterMs = 0;
  bool paused = false;
  bool sendInBackground = false;
  bool buffering = false;
  bool flushing = false;
  // Weak, because the client owns its Sender and a shared pointer back would keep both alive for
  // ever.
  std::weak_ptr<NetworkedAttributionClient> client;

  std::optional<HttpRequest> BuildRequest(const std::vector<OutboxEvent>& events) override {
    std::lock_guard lock(mutex);
    if (!started || appToken.empty() || NowUnixMs() < sendAfterMs) return std::nullopt;
    if (paused && !sendInBackground) return std::nullopt;
    if (buffering && !flushing) return std::nullopt;
    // Only the first event is used, so the channel's batch limit must stay 1 and the batch must
    // not be empty.
    const OutboxEvent& event = events.front();
    nlohmann::json payload = nlohmann::json::parse(event.payload, nullptr, false);
    // value() throws on anything but an object, so an unreadable payload becomes an empty one.
    if (!payload.is_object()) payload = nlohmann::json::object();
    const bool session = payload.value("kind", "") == "session";
    FormFields form{{"app_token", appToken}};
    if (!session) form.emplace_back("event_token", payload.value("event_token", ""));
    form.emplace_back("s2s", "1");
    form.emplace_back("web_uuid", deviceId);
    // The payload's time is in seconds; the fallback divides the outbox's milliseconds, so
    // 1700000000500 gives 1700000000.
    form.emplace_back("created_at_unix", std::to_string(payload.value("created_at_unix", event.createdMs / 1000)));
    form.emplace_back("environment", environment);
    if (payload.contains("revenue")) {
      form.emplace_back("revenue", payload.value("revenue", ""));
      form.emplace_back("currency", payload.value("currency", ""));
    }
    HttpRequest request;
    request.method = "POST";
    request.url = serverAddress + (session ? "/session" : "/event");
    request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}, {"Idempotency-Key", event.id}};
    request.body = FormEncode(form);
    return request;
  }

  void OnDelivered(const DeliveryReport& report) override {
    // A report that comes after the client is gone is dropped here.
    if (const auto owner = client.lock()) owner->Delivered(report);
  }
};

std::shared_ptr<NetworkedAttributionClient> NetworkedAttributionClient::Create(NetworkedAttributionSettings settings) {
  std::shared_ptr<NetworkedAttributionClient> client(new NetworkedAttributionClient(std::move(settings)));
  // Set here because the constructor has no shared pointer to itself yet, and before Add so that
  // the worker finds it in place.
  client->sender_->client = client;
  ChannelSettings channel;
  channel.name = NAME;
  channel.outbox = client->outbox_;
  channel.batchLimit = 1;
  // Pause is this client's own decision (send in background), not the worker's.
  channel.sendWhilePaused = true;
  channel.retry = client->settings_.retry;
  channel.transport = client->settings_.transport;
  client->channelId_ = client->worker_->Add(std::move(channel), client->sender_, client->inbox_);
  return client;
}

NetworkedAttributionClient::NetworkedAttributionClient(NetworkedAttributionSettings settings)
    : settings_(std::move(settings)) {
  // The parameter has been moved from by now, so the body reads settings_ only.
  deviceId_ = PersistentRandomId(settings_.dataFolder / "attribution-device-id");
  outbox_ = std::make_shared<Outbox>(settings_.dataFolder / "attribution-outbox.db", NAME);
  worker_ = settings_.worker ? settings_.worker : DeliveryWorker::Shared();
  sender_ = std::make_shared<Sender>();
  // No lock is needed yet: the worker learns of the Sender only in Create.
  sender_->deviceId = deviceId_;
  sender_->serverAddress = settings_.serverAddress;
  // One id a line, oldest first, as SeenTransaction writes them; without the file the list starts
  // empty.
  if (std::optional<std::string> stored = engine::ReadWholeFile(settings_.dataFolder / "attribution-transactions")) {
    std::istringstream lines(*stored);
    for (std::string line; std::getline(lines, line);) {
      if (!line.empty()) transactions_.push_back(line);
    }
  }
}

NetworkedAttributionClient::~NetworkedAttributionClient() { worker_->Remove(channelId_); }

void NetworkedAttributionClient::AttachTo(engine::World& world) { PumpEachFrame(world, weak_from_this()); }

void NetworkedAttributionClient::Start(const AdjustConfig& config) {
  // SUPPRESS holds only when the configuration also allows it; otherwise INFO is used.
  logLevel_ = config.logLevel == AdjustLogLevel::SUPPRESS && !config.allowSuppressLogLevel ? AdjustLogLevel::INFO
                                                                                           : config.logLevel;
  RegisterSecret(config.appToken);
  // The delay is kept to 0 to 864000 seconds: -3 becomes 0, and so do NaN and infinity, which
  // could not be converted to an integer below.
  const double delay = std::isfinite(config.delayStart) ? std::clamp(config.delayStart, 0.0, 10.0 * 24 * 3600) : 0.0;
  {
    std::lock_guard lock(sender_->mutex);
    sender_->started = true;
    sender_->appToken = config.appToken;
    sender_->environment = ToString(config.environment);
    if (!config.serverAddress.empty()) sender_->serverAddress = config.serverAddress;
    sender_->sendInBackground = config.sendInBackground;
    sender_->buffering = config.eventBuffering;
    sender_->sendAfterMs = NowUnixMs() + static_cast<std::int64_t>(delay * 1000);
    // A main-thread copy, so that OnPlatformEvents can compare the time without the lock.
    sendAfterMs_ = sender_->sendAfterMs;
  }
  started_ = true;
  buffering_ = config.eventBuffering;
  waitingForDelay_ = delay > 0;
  if (config.appToken.empty()) {
    if (!tokenMissingSaid_ && logLevel_ != AdjustLogLevel::SUPPRESS) {
      RedactedLog::Warning(std::string(NAME) +
                           ": no app token is set (AdjustSDKManager.appTokenForAndroid in the boot scene); "
                           "sessions and events are not sent");
    }
    tokenMissingSaid_ = true;
    return;
  }
  // Queued last, so that the worker it wakes sees the finished state.
  Queue("session", "", nullptr);
}

void NetworkedAttributionClient::TrackEvent(const AdjustEvent& event) {
  // Before Start an event is still kept, as the token may yet come.
  if (started_ && sender_->appToken.empty()) return;  // said once at the start
  if (event.eventToken.empty()) {
    if (logLevel_ != AdjustLogLevel::SUPPRESS) {
      RedactedLog::Warning(std::string(NAME) + ": an event without an event token was dropped (set the token in "
                                               "AdjustSDKManager's table or the caller)");
    }
    return;
  }
  // Checked last because SeenTransaction also records the id; an event refused for its missing
  // token must not use it up.
  if (!event.transactionId.empty() && SeenTransaction(event.transactionId)) {
    if (logLevel_ != AdjustLogLevel::SUPPRESS) {
      RedactedLog::Warning(std::string(NAME) + ": revenue event " + event.eventToken +
                           " repeats a transaction already tracked; dropped");
    }
    return;
  }
  Queue("event", event.eventToken, &event);
}

void NetworkedAttributionClient::Queue(const std::string& kind, const std::string& eventToken,
                                       const AdjustEvent* event) {
  // The time is taken now, since the event may wait long before it is sent.
  nlohmann::json payload = {{"kind", kind}, {"created_at_unix", NowUnixMs() / 1000}};
  if (!eventToken.empty()) payload["event_token"] = eventToken;
  if (event != nullptr && event->revenue) {
    payload["revenue"] = RevenueText(*event->revenue);
    payload["currency"] = event->currency;
  }
  // Invalid UTF-8 is replaced, where the default handler would throw.
  outbox_->Append(payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  worker_->Wake();
}

// Looks the id up and, if it is new, records it in the same call. A repeat does not renew an id's
// place, so with 32 remembered the 33rd new id pushes out the first.
bool NetworkedAttributionClient::SeenTransaction(const std::string& id) {
  if (std::find(transactions_.begin(), transactions_.end(), id) != transactions_.end()) return true;
  transactions_.push_back(id);
  while (transactions_.size() > REMEMBERED_TRANSACTIONS) transactions_.pop_front();
  std::string stored;
  for (const std::string& kept : transactions_) stored += kept + "\n";
  if (engine::Result<void> kept = engine::WriteFileAtomically(settings_.dataFolder / "attribution-transactions", stored);
      !kept) {
    RedactedLog::Warning(std::string(NAME) + ": " + kept.error() + "; repeated transactions are caught in this run only");
  }
  return false;
}

void NetworkedAttributionClient::OnPause() {
  std::lock_guard lock(sender_->mutex);
  sender_->paused = true;
}

void NetworkedAttributionClient::OnResume() {
  {
    std::lock_guard lock(sender_->mutex);
    sender_->paused = false;
  }
  // Woken after the lock is released, so that BuildRequest need not wait for it.
  worker_->Wake();
}

void NetworkedAttributionClient::OnPlatformEvents(engine::World&) {
  inbox_->Drain();
  // Wakes the worker once when the start delay ends; its earlier wake-ups found BuildRequest
  // refusing.
  if (waitingForDelay_ && NowUnixMs() >= sendAfterMs_) {
    waitingForDelay_ = false;
    worker_->Wake();
  }
  if (buffering_) {
    const std::size_t waiting = outbox_->size();
    bool flushing = false;
    {
      std::lock_guard lock(sender_->mutex);
      // Flushing lasts until the outbox is empty. With the default limit, the tenth event starts
      // it and it goes on through nine, eight and so on; testing the limit alone would stop it at
      // nine.
      if (waiting == 0) sender_->flushing = false;
      else if (!sender_->flushing &&
               (waiting >= settings_.bufferLimit ||
                outbox_->oldestCreatedMs() <= NowUnixMs() - settings_.bufferDelay.count())) {
        sender_->flushing = flushing = true;
      }
    }
    if (flushing) worker_->Wake();
  }
}

void NetworkedAttributionClient::Delivered(const DeliveryReport& report) {
  if (report.outcome != DeliveryReport::Outcome::Delivered) return;
  ++delivered_;
  // The comparison relies on the order of the levels in AdjustLogLevel.
  if (logLevel_ <= AdjustLogLevel::DEBUG) RedactedLog::Info(std::string(NAME) + ": delivered");
}

}  // namespace clients::net
