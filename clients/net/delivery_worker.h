#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "clients/net/http_transport.h"
#include "clients/net/main_thread_inbox.h"
#include "clients/net/outbox.h"

namespace clients::net {

// Exponential backoff with full jitter: after the n-th failure in a row the next attempt waits
// a uniform random time in [0, min(maxDelay, firstDelay * 2^(n-1))]; a Retry-After from the
// server is honoured (up to maxDelay).
struct RetryPolicy {
  std::chrono::milliseconds firstDelay{2'000};
  std::chrono::milliseconds maxDelay{15 * 60'000};
};
// The wait after `failures` failures in a row; `unit` is a uniform draw in [0, 1].
std::chrono::milliseconds BackoffDelay(const RetryPolicy& policy, int failures, double unit);
// Retry-After in seconds or as an HTTP date, relative to `nowMs`; nothing when absent or unreadable.
std::optional<std::chrono::milliseconds> ParseRetryAfter(std::string_view value, std::int64_t nowMs);

// What became of one request, handed to the client on the main thread.
struct DeliveryReport {
  enum class Outcome {
    Delivered,  // 2xx: removed from the outbox
    Retrying,   // network error, timeout, TLS refusal, 408, 429, 5xx: kept, tried again after retryIn
    Dropped,    // any other answer: final, removed with a log line
    Refused,    // 401, 403: the key or token was refused; kept, the channel sends nothing more this run
  };
  Outcome outcome = Outcome::Retrying;
  std::vector<std::string> eventIds;
  HttpResponse response;
  std::chrono::milliseconds retryIn{0};
  int failuresInARow = 0;
};

// A client's side of the worker.
class Channel {
 public:
  virtual ~Channel() = default;
  // Worker thread: the request carrying these events (the oldest queued, at most batchLimit),
  // or nothing to leave them queued (the client is not configured or not ready to send; the
  // worker then leaves the channel alone until the next Wake or until it is added again). Must
  // read only what it guards or what does not change once the channel is added.
  virtual std::optional<HttpRequest> BuildRequest(const std::vector<OutboxEvent>& events) = 0;
  // Main thread, platform-events phase: the result of one request.
  virtual void OnDelivered(const DeliveryReport& /*report*/) {}
};

struct ChannelSettings {
  // Names the client in log lines.
  std::string name;
  std::shared_ptr<Outbox> outbox;
  // Events per request; a request goes when this many are queued or the oldest has waited
  // batchDelay, whichever comes first.
  std::size_t batchLimit = 1;
  std::chrono::milliseconds batchDelay{0};
  // Whether the channel keeps sending while the application is paused.
  bool sendWhilePaused = false;
  RetryPolicy retry;
  TransportSettings transport;
};

// The thread that makes every network call of the clients. Each channel's events go one request
// at a time, oldest first, and every channel's request is in flight at once (one curl multi
// handle, connections kept per host, each request with its own deadlines), so a slow or hung
// service delays only its own events. Results come back through each channel's inbox. The retry
// state is kept in the channel's outbox, so a restart waits out a backoff in progress. Shutdown
// sends what may go within its bound, then stops and joins the thread, leaving everything unsent
// in the outboxes.
class DeliveryWorker {
 public:
  // The worker thread's name (as the system lists threads).
  static constexpr const char* THREAD_NAME = "ember-delivery";

  DeliveryWorker();
  // Loads the named network library instead of libcurl's (tests: one that does not exist).
  explicit DeliveryWorker(std::string networkLibrary);
  // Shuts down with the default bound.
  ~DeliveryWorker();
  DeliveryWorker(const DeliveryWorker&) = delete;
  DeliveryWorker& operator=(const DeliveryWorker&) = delete;

  // The process's worker, which the game's clients share; never destroyed (the exit's
  // clients::ShutdownClients stops it once every client is flushed).
  static std::shared_ptr<DeliveryWorker> Shared();

  // Any thread. Returns the channel's id (0, with an error logged, without an outbox or a
  // channel). Reports are posted to `inbox` (none: no reports).
  int Add(ChannelSettings settings, std::shared_ptr<Channel> channel, std::shared_ptr<MainThreadInbox> inbox);
  // The worker forgets the channel (only that one); a request in flight finishes, its report is
  // still posted.
  void Remove(int channelId);
  // Something was queued or a channel's settings changed: look again (the worker wakes only
  // when that changes what it waits for: a first event, a full batch, enough for a checkpoint,
  // a channel that had declined to build a request). Call it after the change, not before.
  void Wake();
  // Paused channels send nothing (unless they send while paused) until resumed.
  void SetApplicationPaused(bool paused);

  // Stops the worker within `bound`: what may go now is sent (a batch not yet full included),
  // every channel at once, but a new request starts only when the time its service took lately
  // fits in what is left (a request the server already holds is never cut while it can still
  // end in time); what is in flight at the end is cut off, the thread is joined, and the
  // channels are forgotten. Everything unsent stays in the outboxes. Returns whether it all took
  // no longer than the bound. A later Add starts the worker again (a new world in the same process).
  bool Shutdown(std::chrono::milliseconds bound = std::chrono::milliseconds(500));

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace clients::net
