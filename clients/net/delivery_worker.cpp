#include "clients/net/delivery_worker.h"

#include <curl/curl.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <map>
#include <mutex>
#include <random>
#include <thread>

#include "clients/net/redaction.h"

namespace clients::net {
namespace {

using std::chrono::milliseconds;

bool Retryable(const HttpResponse& response) {
  if (!response.answered()) return true;  // network error, timeout, TLS refusal, cut-off body
  const int status = response.status;
  return status == 408 || status == 429 || (status >= 500 && status <= 599);
}

std::string BodySnippet(const HttpResponse& response) {
  constexpr std::size_t LIMIT = 200;
  std::string body = response.body.substr(0, LIMIT);
  for (char& c : body) {
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  }
  return body.empty() ? "no body" : "body \"" + body + (response.body.size() > LIMIT ? "...\"" : "\"");
}

}  // namespace

milliseconds BackoffDelay(const RetryPolicy& policy, int failures, double unit) {
  const double first = static_cast<double>(policy.firstDelay.count());
  const double cap = static_cast<double>(policy.maxDelay.count());
  const double ceiling = std::min(cap, first * std::pow(2.0, std::clamp(failures - 1, 0, 60)));
  return milliseconds(static_cast<std::int64_t>(std::clamp(unit, 0.0, 1.0) * ceiling));
}

std::optional<milliseconds> ParseRetryAfter(std::string_view value, std::int64_t nowMs) {
  while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
  while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
  if (value.empty()) return std::nullopt;
  std::int64_t seconds = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), seconds);
  if (error == std::errc() && end == value.data() + value.size()) {
    if (seconds < 0) return std::nullopt;
    return milliseconds(std::min<std::int64_t>(seconds, 365LL * 24 * 3600) * 1000);
  }
  const std::string date(value);
  const time_t at = curl_getdate(date.c_str(), nullptr);
  if (at < 0) return std::nullopt;
  return milliseconds(std::max<std::int64_t>(0, static_cast<std::int64_t>(at) * 1000 - nowMs));
}

struct DeliveryWorker::State {
  struct Entry {
    ChannelSettings settings;
    std::shared_ptr<Channel> channel;
    std::shared_ptr<MainThreadInbox> inbox;
    std::shared_ptr<HttpTransport> transport;
    RetryState retry;
    // Set when BuildRequest declined: the channel is looked at again after the next Wake or
    // once added anew.
    bool waitingForSettings = false;
    // While the worker sleeps, a Wake wakes it only once the outbox holds this many events:
    // the events that do not change what it waits for cost the main thread no wakeup.
    std::size_t wakeAtSize = 0;
    int id = 0;
  };

  std::mutex mutex;
  std::condition_variable wake;
  std::condition_variable exited;
  std::map<int, std::shared_ptr<Entry>> channels;
  int nextId = 1;
  int lastServed = 0;
  bool paused = false;
  bool flushing = false;  // shutting down: send what may go now, then end
  bool stopping = false;  // shutting down: end now
  bool running = false;
  bool threadExited = false;
  // Counts what the worker should look at again; it sleeps only while this is unchanged since
  // its last look began, so nothing said during a look (taken partly unlocked) is missed.
  std::uint64_t changes = 0;
  std::thread thread;
  std::mt19937_64 random{std::random_device{}()};

  void Run();
  // Under the mutex: something the worker must look at.
  void Changed() {
    ++changes;
    wake.notify_one();
  }
  // Sends one request for the entry, without the lock held.
  void SendBatch(Entry& entry);
};

DeliveryWorker::DeliveryWorker() : state_(std::make_shared<State>()) {}

DeliveryWorker::~DeliveryWorker() { Shutdown(); }

std::shared_ptr<DeliveryWorker> DeliveryWorker::Shared() {
  // Never destroyed: a worker stopped by ShutdownClients has nothing left to do, and one that was
  // not stopped must not run its shutdown while the process's other statics are torn down.
  static const auto* worker = new std::shared_ptr<DeliveryWorker>(std::make_shared<DeliveryWorker>());
  return *worker;
}

int DeliveryWorker::Add(ChannelSettings settings, std::shared_ptr<Channel> channel,
                        std::shared_ptr<MainThreadInbox> inbox) {
  if (!settings.outbox || !channel) {
    RedactedLog::Error("client worker: channel \"" + settings.name + "\" has no outbox or no channel; not added");
    return 0;
  }
  auto entry = std::make_shared<State::Entry>();
  entry->retry = settings.outbox->retryState();
  // A backoff stored under a clock that has since jumped back waits no longer than the policy allows.
  const std::int64_t latest = NowUnixMs() + settings.retry.maxDelay.count();
  entry->retry.nextAttemptMs = std::min(entry->retry.nextAttemptMs, latest);
  entry->transport = std::make_shared<HttpTransport>(settings.transport);
  if (settings.batchLimit == 0) settings.batchLimit = 1;
  entry->settings = std::move(settings);
  entry->channel = std::move(channel);
  entry->inbox = std::move(inbox);

  std::lock_guard lock(state_->mutex);
  if (state_->stopping) entry->transport->Abort();
  const int id = state_->nextId++;
  entry->id = id;
  state_->channels.emplace(id, std::move(entry));
  if (!state_->running && !state_->stopping) {
    state_->running = true;
    // The thread shares the state, so it may outlive this object after a bounded shutdown.
    state_->thread = std::thread([state = state_] { state->Run(); });
  }
  state_->Changed();
  return id;
}

void DeliveryWorker::Remove(int channelId) {
  std::lock_guard lock(state_->mutex);
  state_->channels.erase(channelId);
  state_->Changed();
}

void DeliveryWorker::Wake() {
  std::lock_guard lock(state_->mutex);
  // What a channel declined for (no settings yet, a delay, a pause of its own) may have changed.
  bool declined = false;
  for (const auto& [id, entry] : state_->channels) {
    declined = declined || entry->waitingForSettings;
    entry->waitingForSettings = false;
  }
  if (declined) {
    state_->Changed();
    return;
  }
  for (const auto& [id, entry] : state_->channels) {
    if (entry->settings.outbox->size() >= entry->wakeAtSize) {
      state_->Changed();
      return;
    }
  }
}

void DeliveryWorker::SetApplicationPaused(bool paused) {
  std::lock_guard lock(state_->mutex);
  if (state_->paused == paused) return;
  state_->paused = paused;
  state_->Changed();
}


bool DeliveryWorker::Shutdown(milliseconds bound) {
  const auto start = std::chrono::steady_clock::now();
  std::unique_lock lock(state_->mutex);
  if (!state_->thread.joinable()) {
    state_->channels.clear();
    return true;
  }
  // First what may go now goes, batches not yet full included; most of the bound is for that.
  state_->flushing = true;
  state_->Changed();
  if (!state_->exited.wait_until(lock, start + bound * 4 / 5, [&] { return state_->threadExited; })) {
    // Then what is in flight is cut off.
    state_->stopping = true;
    for (auto& [id, entry] : state_->channels) entry->transport->Abort();
    state_->Changed();
    state_->exited.wait_until(lock, start + bound, [&] { return state_->threadExited; });
  }
  const bool ended = state_->threadExited;
  std::thread thread = std::move(state_->thread);
  state_->channels.clear();
  lock.unlock();
  if (ended) {
    thread.join();
    std::lock_guard relock(state_->mutex);
    state_->flushing = state_->stopping = state_->running = state_->threadExited = false;
  } else {
    RedactedLog::Warning("client worker: a request did not end within " + std::to_string(bound.count()) +
                         " ms of exit; left it running, its events stay queued for the next start");
    thread.detach();
    // The detached thread keeps the old state; a later Add starts afresh.
    state_ = std::make_shared<State>();
  }
  return ended;
}

void DeliveryWorker::State::Run() {
  // Over how many new events a channel that is not sending gets its log folded into the file.
  constexpr std::size_t CHECKPOINT_EVERY = 100;
  std::unique_lock lock(mutex);
  while (!stopping) {
    const std::uint64_t lookedAt = changes;
    // A shutdown that begins during the look (taken partly unlocked) makes a new look.
    const bool flushLook = flushing;
    // Until this look ends, every Wake counts: what it reads may be older than an append.
    for (auto& [id, entry] : channels) entry->wakeAtSize = 0;
    const std::int64_t now = NowUnixMs();
    std::int64_t nextDue = now + 60'000;  // a look every minute even without a wake
    std::shared_ptr<Entry> due;
    // Channels take turns: the look starts after the one served last.
    std::vector<std::shared_ptr<Entry>> order;
    order.reserve(channels.size());
    for (auto it = channels.upper_bound(lastServed); it != channels.end(); ++it) order.push_back(it->second);
    for (auto it = channels.begin(); it != channels.upper_bound(lastServed); ++it) order.push_back(it->second);
    // What to wake for, per channel, from what this look saw.
    std::vector<std::pair<std::shared_ptr<Entry>, std::size_t>> thresholds;
    for (const std::shared_ptr<Entry>& entry : order) {
      Outbox& outbox = *entry->settings.outbox;
      const std::size_t queued = outbox.size();
      auto isSending = [&] { return !entry->waitingForSettings && !(paused && !entry->settings.sendWhilePaused); };
      const bool sending = isSending();
      std::int64_t at = entry->retry.nextAttemptMs;
      if (sending && queued > 0 && !flushLook && queued < entry->settings.batchLimit &&
          entry->settings.batchDelay.count() > 0) {
        // Read unlocked: the worker's reads never hold up the Wake that follows an append.
        lock.unlock();
        const std::int64_t oldest = outbox.oldestCreatedMs();
        lock.lock();
        if (stopping) break;
        // A creation time in the future (the clock moved back) does not hold a batch back.
        const std::int64_t ready = std::min(oldest, now) + entry->settings.batchDelay.count();
        at = std::max(at, ready);
      }
      // Paused or removed while the lock was let go: not sent now.
      if (sending && isSending() && queued > 0 && at <= now && channels.count(entry->id) != 0) {
        due = entry;
        lastServed = entry->id;
        break;
      }
      if (sending && queued > 0) nextDue = std::min(nextDue, at);
      if (outbox.wantsCheckpoint()) {
        // Not sending now, but what is queued still gets folded into the file here, off the main thread.
        lock.unlock();
        outbox.Checkpoint();
        lock.lock();
        if (stopping) break;
      }
      std::size_t wakeAt = queued + CHECKPOINT_EVERY;
      if (sending && queued == 0) wakeAt = 1;  // the first event starts a batch's wait
      if (sending && queued > 0 && entry->retry.nextAttemptMs <= now) wakeAt = std::min(wakeAt, entry->settings.batchLimit);
      thresholds.emplace_back(entry, wakeAt);
    }
    if (stopping) break;
    if (due) {
      lock.unlock();
      SendBatch(*due);
      if (due->settings.outbox->wantsCheckpoint()) due->settings.outbox->Checkpoint();
      lock.lock();
      continue;
    }
    if (changes != lookedAt) continue;  // something changed during the look
    if (flushLook) break;               // nothing left that may go now
    for (auto& [entry, wakeAt] : thresholds) entry->wakeAtSize = wakeAt;
    wake.wait_for(lock, milliseconds(std::max<std::int64_t>(1, nextDue - now)),
                  [&] { return changes != lookedAt || stopping || flushing; });
  }
  threadExited = true;
  exited.notify_all();
}

void DeliveryWorker::State::SendBatch(Entry& entry) {
  Outbox& outbox = *entry.settings.outbox;
  std::vector<OutboxEvent> events = outbox.Oldest(entry.settings.batchLimit);
  if (events.empty()) return;
  std::uint64_t changesBefore = 0;
  {
    std::lock_guard lock(mutex);
    changesBefore = changes;
  }
  std::optional<HttpRequest> request = entry.channel->BuildRequest(events);
  if (!request) {
    std::lock_guard lock(mutex);
    // A wake while the request was being built may carry the settings it lacked: look again.
    if (changes == changesBefore) entry.waitingForSettings = true;
    return;
  }
  HttpResponse response = entry.transport->Send(*request);
  if (entry.transport->aborted()) return;  // cut off by the exit: nothing is known, nothing changes

  DeliveryReport report;
  report.eventIds.reserve(events.size());
  std::vector<std::int64_t> sequences;
  for (const OutboxEvent& e : events) {
    report.eventIds.push_back(e.id);
    sequences.push_back(e.sequence);
  }
  const std::string& name = entry.settings.name;
  const std::string count = std::to_string(events.size()) + (events.size() == 1 ? " event" : " events");
  const std::int64_t now = NowUnixMs();
  if (response.answered() && response.status >= 200 && response.status <= 299) {
    outbox.Remove(sequences);
    report.outcome = DeliveryReport::Outcome::Delivered;
    if (entry.retry.failures != 0 || entry.retry.nextAttemptMs != 0) {
      entry.retry = {};
      outbox.SetRetryState(entry.retry);
    }
  } else if (Retryable(response)) {
    entry.retry.failures = std::min(entry.retry.failures + 1, 1000);
    double unit = 0;
    {
      std::lock_guard lock(mutex);
      unit = std::uniform_real_distribution<double>(0.0, 1.0)(random);
    }
    milliseconds delay = BackoffDelay(entry.settings.retry, entry.retry.failures, unit);
    if (const auto header = response.Header("Retry-After")) {
      if (const auto asked = ParseRetryAfter(*header, now)) delay = std::max(delay, std::min(*asked, entry.settings.retry.maxDelay));
    }
    entry.retry.nextAttemptMs = now + delay.count();
    outbox.SetRetryState(entry.retry);
    report.outcome = DeliveryReport::Outcome::Retrying;
    report.retryIn = delay;
    const std::string why = response.answered() ? "status " + std::to_string(response.status) : response.error;
    RedactedLog::Warning(name + ": " + count + " not delivered (" + why + "); attempt " +
                         std::to_string(entry.retry.failures) + " failed, next in " + std::to_string(delay.count()) +
                         " ms");
  } else {
    outbox.Remove(sequences);
    report.outcome = DeliveryReport::Outcome::Dropped;
    RedactedLog::Warning(name + ": the service refused " + count + " for good (status " +
                         std::to_string(response.status) + ", " + BodySnippet(response) + "); dropped them");
    if (entry.retry.failures != 0 || entry.retry.nextAttemptMs != 0) {
      entry.retry = {};
      outbox.SetRetryState(entry.retry);
    }
  }
  report.failuresInARow = entry.retry.failures;
  report.response = std::move(response);
  if (!entry.inbox) return;
  std::weak_ptr<Channel> channel = entry.channel;
  entry.inbox->Post([channel, report = std::move(report)] {
    if (const auto target = channel.lock()) target->OnDelivered(report);
  });
}

}  // namespace clients::net
