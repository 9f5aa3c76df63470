/*
 * Stores progression events in an outbox and supplies the delivery worker with signed, compressed
 * requests made from them. Initialize comes first: it prepares the outbox and the ids, configures
 * the Sender and registers a channel that ties these to the worker. After that AddProgressionEvent
 * checks, serialises and appends an event, then wakes the worker, which gets its request from
 * Sender::BuildRequest. OnPlatformEvents runs the posted callbacks on the main thread and forwards
 * pause changes. Unusable settings leave the Sender without an endpoint, so events are still
 * stored but no request is built.
 */
#include "clients/net/network_game_analytics.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <system_error>

#include "clients/net/body_signing.h"
#include "clients/net/private_file.h"
#include "clients/net/redaction.h"
#include "engine/log.h"
#include "engine/world.h"

namespace clients::net {
namespace {

// Accepts only version 4 UUIDs in lower case; the same id in capitals fails. The pattern is static
// because compiling a regex on each call is costly.
bool IsUuid(std::string_view text) {
  static const std::regex pattern("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
  return std::regex_match(text.begin(), text.end(), pattern);
}

// The key becomes one segment of the request path, so '/', '?' or '%' must not get in, as they
// would change the address.
bool IsSafeKey(std::string_view key) {
  if (key.empty() || key.size() > 128) return false;
  for (char c : key) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') return false;
  }
  return true;
}

// The anonymous user id of this data folder: read back, or made and kept on first use.
std::string LoadOrMakeUserId(const std::filesystem::path& file) {
  // The returned id is used in every case; the two warnings only tell whether it could be stored
  // or had to replace an invalid one.
  const PersistentId kept = LoadOrMakePersistentId(file, {}, IsUuid);
  if (!kept.notKept.empty()) {
    RedactedLog::Warning("GameAnalytics: cannot keep the anonymous user id (" + kept.notKept +
                         "); this run uses a new one");
  } else if (kept.replacedInvalid) {
    RedactedLog::Warning("GameAnalytics: the stored user id in \"" + file.string() +
                         "\" is not an id; made a new one");
  }
  return kept.id;
}

}  // namespace

// The worker's side: turns queued events into the signed request. Its settings change only
// under its mutex, on the main thread.
class NetworkGameAnalytics::Sender : public Channel {
 public:
  void Configure(std::string endpoint, std::string secret) {
    // Both values change under one lock, so BuildRequest cannot pair a new endpoint with an old
    // secret.
    std::lock_guard lock(mutex_);
    endpoint_ = std::move(endpoint);
    secret_ = std::move(secret);
  }
  std::optional<HttpRequest> BuildRequest(const std::vector<OutboxEvent>& events) override {
    std::string endpoint, secret;
    {
      // Copies are taken so that compressing and signing run outside the lock and do not hold up
      // Configure on the main thread.
      std::lock_guard lock(mutex_);
      endpoint = endpoint_;
      secret = secret_;
    }
    if (endpoint.empty()) return std::nullopt;
    std::string json = "[";
    for (const OutboxEvent& e : events) {
      // Each payload is already a serialised JSON object, so joining text is enough: {"a":1} and
      // {"b":2} become [{"a":1},{"b":2}]. A size of 1 means only the bracket is there and no comma
      // is due.
      if (json.size() > 1) json += ',';
      json += e.payload;
    }
    json += ']';
    HttpRequest request;
    request.url = endpoint;
    request.body = Gzip(json);
    // The signature covers the compressed bytes, so the body must be final before this step;
    // changing it afterwards would make the header wrong.
    request.headers = {{"Content-Type", "application/json"},
                       {"Content-Encoding", "gzip"},
                       {"Authorization", HmacSha256Base64(secret, request.body)}};
    return request;
  }

 private:
  std::mutex mutex_;
  std::string endpoint_;
  std::string secret_;
};

// Leaves out ':' among others, which AddProgressionEvent uses to join the names into event_id. The
// length is counted in bytes.
bool NetworkGameAnalytics::IsSafeProgressionName(std::string_view name) {
  if (name.empty() || name.size() > 64) return false;
  for (char c : name) {
    const bool safe = std::isalnum(static_cast<unsigned char>(c)) || c == ' ' || c == '-' || c == '_' || c == '.' ||
                      c == '(' || c == ')' || c == '!' || c == '?';
    if (!safe) return false;
  }
  return true;
}

NetworkGameAnalytics::NetworkGameAnalytics(std::shared_ptr<DeliveryWorker> worker, ChannelSettings channel)
    : worker_(std::move(worker)), channelTemplate_(std::move(channel)), sender_(std::make_shared<Sender>()) {}

NetworkGameAnalytics::~NetworkGameAnalytics() {
  // Channel id 0 stands for "not registered".
  if (channelId_ != 0) worker_->Remove(channelId_);
}

void NetworkGameAnalytics::Initialize(const Settings& settings) {
  // Both keys are registered before any step below that can write to the log.
  RegisterSecret(settings.secretKey);
  RegisterSecret(settings.gameKey);
  // A repeated Initialize takes the old channel away first, otherwise two channels could serve the
  // same outbox.
  if (channelId_ != 0) worker_->Remove(channelId_);
  channelId_ = 0;

  const std::filesystem::path outboxFile = settings.dataFolder / OUTBOX_FILE;
  // The Outbox object is kept when the file is unchanged, so initialising again for the same
  // folder does not open a second one on it.
  if (!outbox_ || outbox_->file() != outboxFile) outbox_ = std::make_shared<Outbox>(outboxFile, "GameAnalytics");
  userId_ = LoadOrMakeUserId(settings.dataFolder / USER_ID_FILE);
  sessionId_ = NewUuidV4();
  buildVersion_ = settings.buildVersion;
  initialized_ = true;

  // What would be accepted is said once, here; the events wait in the outbox meanwhile.
  std::string problem;
  // Only the first problem found is reported, and any one of them is enough to keep the endpoint
  // empty.
  if (settings.collectorUrl.empty()) {
    problem = "no collector address is set";
  } else if (engine::Result<void> usable = HttpTransport::CheckUrl(settings.collectorUrl); !usable) {
    problem = "the collector address is refused: " + usable.error();
  } else if (!IsSafeKey(settings.gameKey)) {
    problem = "the game key must be 1 to 128 letters, digits, '-' or '_'";
  } else if (settings.secretKey.empty()) {
    problem = "no secret key is set";
  }
  std::string base = settings.collectorUrl;
  while (!base.empty() && base.back() == '/') base.pop_back();
  // With the trailing slashes gone, a collector path "/v1//" and the key "abc" give
  // "/v1/abc/events". This runs before the channel is added, so the worker finds the sender
  // configured.
  sender_->Configure(problem.empty() ? base + "/" + settings.gameKey + "/events" : std::string(), settings.secretKey);

  ChannelSettings channel = channelTemplate_;
  channel.name = "GameAnalytics";
  channel.outbox = outbox_;
  channel.batchLimit = BATCH_LIMIT;
  // A delay of zero counts as unset; one given by the constructor's caller stays. The name, outbox
  // and batch limit are overwritten regardless.
  if (channel.batchDelay.count() == 0) channel.batchDelay = BATCH_DELAY;
  channelId_ = worker_->Add(std::move(channel), sender_, inbox_);

  const std::string waiting = std::to_string(outbox_->size()) + " events waiting from earlier runs";
  if (problem.empty()) {
    RedactedLog::Info("GameAnalytics: initialised; sending to " + base + "; " + waiting);
  } else {
    RedactedLog::Error("GameAnalytics: initialised, but " + problem + "; events are kept on this machine in \"" +
                       outboxFile.string() + "\" and not sent (" + waiting + ")");
  }
}

void NetworkGameAnalytics::AddProgressionEvent(ProgressionStatus status, std::string_view progression01,
                                               std::string_view progression02) {
  const std::string summary =
      std::string(ToString(status)) + " " + std::string(progression01) + ":" + std::string(progression02);
  // Before Initialize there is no outbox to append to, so the event cannot be kept for later.
  if (!initialized_) {
    RedactedLog::Warning("GameAnalytics: progression event " + summary +
                         " before Initialize; dropped (the boot scene initialises the client)");
    return;
  }
  // Both names are required: an empty progression02 drops the event as well.
  for (std::string_view name : {progression01, progression02}) {
    if (!IsSafeProgressionName(name)) {
      RedactedLog::Warning("GameAnalytics: progression event " + summary + " dropped: the name \"" +
                           std::string(name.substr(0, 80)) +
                           "\" is not 1 to 64 letters, digits, spaces or -_.()!?");
      return;
    }
  }
  // Indexed by the numeric value of the status, so the order here must follow the enumerators.
  // Value 0 with "world1" and "level2" gives the event_id "Start:world1:level2".
  static constexpr const char* STATUS_NAMES[] = {"Start", "Complete", "Fail"};
  // The same id goes to the outbox and into the payload, so the stored entry and the sent event
  // can be matched.
  const std::string id = NewUuidV4();
  // The outbox gets milliseconds, the payload whole seconds: 5999 is sent as 5.
  const std::int64_t now = NowUnixMs();
  const nlohmann::json event = {
      {"category", "progression"},
      {"event_id", std::string(STATUS_NAMES[static_cast<int>(status)]) + ":" + std::string(progression01) + ":" +
                       std::string(progression02)},
      {"status", ToString(status)},
      {"progression01", progression01},
      {"progression02", progression02},
      {"id", id},
      {"session_id", sessionId_},
      {"user_id", userId_},
      {"client_ts", now / 1000},
      {"build", buildVersion_},
  };
  outbox_->Append(id, now, event.dump());
  engine::Log::Info("GameAnalytics: progression " + summary);
  // Comes after Append so that the woken worker finds the event in the outbox.
  worker_->Wake();
}

void NetworkGameAnalytics::OnPlatformEvents(engine::World& world) {
  inbox_->Drain();
  // The worker hears of a pause only when the state changes, not on every frame.
  if (world.applicationPaused() != paused_) {
    paused_ = world.applicationPaused();
    worker_->SetApplicationPaused(paused_);
  }
}

void NetworkGameAnalytics::Shutdown() {
  // Only this client's channel: the worker may carry other clients' last events (the exit's
  // ShutdownClients flushes them all before any client's own shutdown).
  if (channelId_ != 0) worker_->Remove(channelId_);
  // Cleared so that the destructor or a second Shutdown does not remove the channel again. The
  // outbox stays, so an event added later is still stored.
  channelId_ = 0;
}

}  // namespace clients::net
