#include "clients/net/delivery_worker.h"

#include <pthread.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <map>
#include <mutex>
#include <random>
#include <thread>

#include "clients/net/curl_library.h"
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
  const CurlLibrary* curl = LoadCurlLibrary();
  if (curl == nullptr) return std::nullopt;
  const std::string date(value);
  const time_t at = curl->curl_getdate(date.c_str(), nullptr);
  if (at < 0) return std::nullopt;
  return milliseconds(std::max<std::int64_t>(0, static_cast<std::int64_t>(at) * 1000 - nowMs));
}

struct DeliveryWorker::State {
  struct Entry {
    ChannelSettings settings;
    std::shared_ptr<Channel> channel;
    std::shared_ptr<MainThreadInbox> inbox;
    // Prepares this channel's requests (its CA, its time-outs); the worker's multi handle sends them.
    std::shared_ptr<HttpTransport> transport;
    RetryState retry;
    // Set when BuildRequest declined: the channel is looked at again after the next Wake or
    // once added anew.
    bool waitingForSettings = false;
    // The service refused the key or token (401, 403): nothing more goes this run.
    bool refused = false;
    // While the worker sleeps, a Wake wakes it only once the outbox holds this many events:
    // the events that do not change what it waits for cost the main thread no wakeup.
    std::size_t wakeAtSize = 0;
    int id = 0;
    // The request in flight (one per channel at a time), its events and when it left.
    std::unique_ptr<HttpTransfer> transfer;
    std::vector<OutboxEvent> events;
    std::chrono::steady_clock::time_point sentAt;
    // The longest of the last requests' times (answered or not, and how long a request cut off
    // at an exit had run): at exit a request starts only when it can end within the bound. Kept
    // in the outbox for the next start. Negative: nothing known yet.
    std::chrono::milliseconds recentLongest{-1};
    std::vector<std::chrono::milliseconds> recent;
    // Adds one request's time; stores the longest when it changed.
    void Took(std::chrono::milliseconds took) {
      recent.push_back(took);
      if (recent.size() > 4) recent.erase(recent.begin());
      const std::chrono::milliseconds longest = *std::max_element(recent.begin(), recent.end());
      if (longest == recentLongest) return;
      recentLongest = longest;
      settings.outbox->SetServiceTimeMs(longest.count());
    }
  };

  explicit State(std::string library) : networkLibrary(std::move(library)) {}
  ~State() {
    if (multi != nullptr) curl->curl_multi_cleanup(multi);
  }

  std::mutex mutex;
  std::condition_variable exited;
  std::map<int, std::shared_ptr<Entry>> channels;
  int nextId = 1;
  bool paused = false;
  bool flushing = false;  // shutting down: send what may go now, then end
  bool stopping = false;  // shutting down: end now, cutting off what is in flight
  bool running = false;
  bool threadExited = false;
  // While flushing: no request starts that cannot end by then.
  std::chrono::steady_clock::time_point flushEnd;
  // Counts what the worker should look at again; it sleeps only while this is unchanged since
  // its last look began, so nothing said during a look (taken partly unlocked) is missed.
  std::uint64_t changes = 0;
  std::thread thread;
  std::mt19937_64 random{std::random_device{}()};
  // Worker thread only (made at its first request, under the mutex, and woken from any thread):
  // every channel's requests at once, connections kept per host. Until then the worker sleeps
  // on `woken`, and the network library is not loaded.
  CURLM* multi = nullptr;
  const CurlLibrary* curl = nullptr;
  std::string networkLibrary;
  // The network library could not be loaded: nothing is sent this run, the events stay queued.
  bool networkMissing = false;
  std::condition_variable woken;
  std::map<CURL*, std::shared_ptr<Entry>> inFlight;

  void Run();
  // Under the mutex: something the worker must look at.
  void Changed() {
    ++changes;
    if (multi != nullptr) {
      curl->curl_multi_wakeup(multi);
    } else {
      woken.notify_all();
    }
  }
  // Worker thread, without the lock: loads the network library and makes the multi handle at
  // the first request; false when the library is missing.
  bool OpenNetwork();
  // Without the lock: reads the entry's oldest events and starts their request; false when
  // nothing started (nothing queued, or the channel declined).
  bool Start(const std::shared_ptr<Entry>& entry);
  // Without the lock: what the answer means for the events, the retry state and the client.
  void Finished(Entry& entry, const HttpResponse& response);
  // Takes the results of every request curl has finished; returns how many.
  int Collect();
  void CutOffInFlight();
};

DeliveryWorker::DeliveryWorker() : DeliveryWorker(std::string(CURL_LIBRARY)) {}

DeliveryWorker::DeliveryWorker(std::string networkLibrary)
    : state_(std::make_shared<State>(std::move(networkLibrary))) {}

DeliveryWorker::~DeliveryWorker() { Shutdown(); }

std::shared_ptr<DeliveryWorker> DeliveryWorker::Shared() {
  // Never destroyed: the exit's ShutdownClients stops it; no static destructor may run its
  // shutdown while the process's other statics are torn down.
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
  // What the service took in the runs before counts as one of its recent times, so that an
  // exit before this run's first answer does not start a request the service cannot answer in time.
  if (const std::int64_t stored = settings.outbox->serviceTimeMs(); stored >= 0) {
    entry->recent.push_back(milliseconds(stored));
    entry->recentLongest = milliseconds(stored);
  }
  entry->transport = std::make_shared<HttpTransport>(settings.transport);
  if (settings.batchLimit == 0) settings.batchLimit = 1;
  entry->settings = std::move(settings);
  entry->channel = std::move(channel);
  entry->inbox = std::move(inbox);

  std::lock_guard lock(state_->mutex);
  const int id = state_->nextId++;
  entry->id = id;
  state_->channels.emplace(id, std::move(entry));
  if (!state_->running && !state_->flushing && !state_->stopping) {
    state_->running = true;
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
  // A little of the bound is kept for cutting off and joining the thread (under a millisecond
  // on an idle machine; the rest is for a thread preempted on a busy one).
  const milliseconds margin = std::min(bound / 10, milliseconds(50));
  std::unique_lock lock(state_->mutex);
  if (!state_->thread.joinable()) {
    state_->channels.clear();
    return true;
  }
  // First what may go now goes, batches not yet full included, but only requests that can end
  // in time; a request already in flight runs on until the end of the bound.
  state_->flushing = true;
  state_->flushEnd = start + bound - margin;
  state_->Changed();
  if (!state_->exited.wait_until(lock, state_->flushEnd, [&] { return state_->threadExited; })) {
    // Then what is still in flight is cut off.
    state_->stopping = true;
    state_->Changed();
  }
  std::thread thread = std::move(state_->thread);
  lock.unlock();
  // The thread never blocks on the network (every wait is curl's poll, which the cut-off wakes),
  // so this is prompt.
  thread.join();
  lock.lock();
  state_->channels.clear();
  state_->flushing = state_->stopping = state_->running = state_->threadExited = false;
  // The connections kept for reuse are closed; a later request makes a fresh handle.
  if (state_->multi != nullptr) state_->curl->curl_multi_cleanup(state_->multi);
  state_->multi = nullptr;
  const bool inTime = std::chrono::steady_clock::now() - start <= bound;
  lock.unlock();
  if (!inTime) {
    RedactedLog::Warning("client worker: the exit took longer than " + std::to_string(bound.count()) +
                         " ms; what was cut off stays queued for the next start");
  }
  return inTime;
}

void DeliveryWorker::State::Run() {
  pthread_setname_np(pthread_self(), THREAD_NAME);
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
    const auto steadyNow = std::chrono::steady_clock::now();
    std::int64_t nextDue = now + 60'000;  // a look every minute even without a wake
    std::vector<std::shared_ptr<Entry>> due;
    std::vector<std::shared_ptr<Entry>> checkpoints;
    // What to wake for, per channel, from what this look saw.
    std::vector<std::pair<std::shared_ptr<Entry>, std::size_t>> thresholds;
    std::vector<std::shared_ptr<Entry>> order;
    for (const auto& [id, entry] : channels) order.push_back(entry);
    for (const std::shared_ptr<Entry>& entry : order) {
      // One request at a time; none after a refused key or without the network library.
      if (entry->transfer || entry->refused || networkMissing) continue;
      // A removed channel's request still in flight on the same file (a client made anew) ends first.
      if (std::any_of(inFlight.begin(), inFlight.end(), [&](const auto& running) {
            return running.second->settings.outbox->file() == entry->settings.outbox->file();
          })) {
        continue;
      }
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
      // At exit a request starts only if, by what this service took lately, it ends in time.
      const bool fits = !flushLook || entry->recentLongest.count() < 0 || steadyNow + entry->recentLongest <= flushEnd;
      // Paused or removed while the lock was let go: not sent now.
      if (sending && isSending() && queued > 0 && at <= now && fits && channels.count(entry->id) != 0) {
        due.push_back(entry);
        continue;
      }
      if (sending && queued > 0 && fits) nextDue = std::min(nextDue, at);
      if (outbox.wantsCheckpoint()) checkpoints.push_back(entry);
      std::size_t wakeAt = queued + CHECKPOINT_EVERY;
      if (sending && queued == 0) wakeAt = 1;  // the first event starts a batch's wait
      if (sending && queued > 0 && entry->retry.nextAttemptMs <= now) wakeAt = std::min(wakeAt, entry->settings.batchLimit);
      thresholds.emplace_back(entry, wakeAt);
    }
    if (stopping) break;
    lock.unlock();
    bool started = false;
    for (const std::shared_ptr<Entry>& entry : due) started = Start(entry) || started;
    // Not sending now, but what is queued still gets folded into the file here, off the main thread.
    for (const std::shared_ptr<Entry>& entry : checkpoints) entry->settings.outbox->Checkpoint();
    lock.lock();
    if (stopping) break;
    const bool lookAgain = changes != lookedAt;
    if (flushLook && !lookAgain && inFlight.empty() && !started) break;  // nothing left that may go now
    if (!lookAgain) {
      for (auto& [entry, wakeAt] : thresholds) entry->wakeAtSize = wakeAt;
    }
    // Sleep in curl's poll: it wakes for the network, for a Wake (curl_multi_wakeup) and when
    // the next due time comes.
    std::int64_t waitMs = lookAgain || started ? 0 : std::max<std::int64_t>(1, nextDue - now);
    if (flushLook) {
      const auto left = std::chrono::duration_cast<milliseconds>(flushEnd - std::chrono::steady_clock::now()).count();
      // While requests run to the end of the bound, the look comes round every millisecond.
      waitMs = std::clamp<std::int64_t>(left, inFlight.empty() ? 0 : 1, std::max<std::int64_t>(waitMs, 1));
    }
    if (multi == nullptr) {
      // No request has gone yet: nothing of the network to wait for.
      if (waitMs > 0) {
        woken.wait_for(lock, milliseconds(std::min<std::int64_t>(waitMs, 60'000)),
                       [&] { return stopping || changes != lookedAt; });
      }
      continue;
    }
    lock.unlock();
    int running = 0;
    curl->curl_multi_perform(multi, &running);
    // What just ended is taken before any sleep; the poll would not wake for it.
    if (Collect() == 0 && waitMs > 0) {
      curl->curl_multi_poll(multi, nullptr, 0, static_cast<int>(std::min<std::int64_t>(waitMs, 60'000)), nullptr);
      curl->curl_multi_perform(multi, &running);
      Collect();
    }
    lock.lock();
  }
  lock.unlock();
  CutOffInFlight();
  lock.lock();
  threadExited = true;
  exited.notify_all();
}

bool DeliveryWorker::State::Start(const std::shared_ptr<Entry>& entry) {
  Outbox& outbox = *entry->settings.outbox;
  std::vector<OutboxEvent> events = outbox.Oldest(entry->settings.batchLimit);
  if (events.empty()) return false;
  std::uint64_t changesBefore = 0;
  {
    std::lock_guard lock(mutex);
    changesBefore = changes;
  }
  std::optional<HttpRequest> request = entry->channel->BuildRequest(events);
  if (!request) {
    std::lock_guard lock(mutex);
    // A wake while the request was being built may carry the settings it lacked: look again.
    if (changes == changesBefore) entry->waitingForSettings = true;
    return false;
  }
  if (!OpenNetwork()) return false;  // the events stay queued
  std::unique_ptr<HttpTransfer> transfer = entry->transport->Prepare(*request);
  entry->events = std::move(events);
  entry->sentAt = std::chrono::steady_clock::now();
  CURL* easy = static_cast<CURL*>(transfer->handle());
  if (easy == nullptr) {
    Finished(*entry, transfer->Finish(CURLE_OK));  // refused before it left
    return true;
  }
  if (curl->curl_multi_add_handle(multi, easy) != CURLM_OK) {
    HttpResponse response;
    response.error = request->method + " " + Redact(request->url) + ": libcurl could not take the request";
    Finished(*entry, response);
    return true;
  }
  entry->transfer = std::move(transfer);
  inFlight.emplace(easy, entry);
  return true;
}

bool DeliveryWorker::State::OpenNetwork() {
  if (multi != nullptr) return true;  // only this thread sets it
  const CurlLibrary* library = LoadCurlLibrary(networkLibrary);
  CURLM* made = library != nullptr ? library->curl_multi_init() : nullptr;
  std::lock_guard lock(mutex);
  curl = library;
  multi = made;
  networkMissing = library == nullptr;
  return multi != nullptr;
}

int DeliveryWorker::State::Collect() {
  int collected = 0;
  int queued = 0;
  while (CURLMsg* message = curl->curl_multi_info_read(multi, &queued)) {
    if (message->msg != CURLMSG_DONE) continue;
    CURL* easy = message->easy_handle;
    const CURLcode result = message->data.result;
    curl->curl_multi_remove_handle(multi, easy);
    const auto found = inFlight.find(easy);
    if (found == inFlight.end()) continue;
    const std::shared_ptr<Entry> entry = found->second;
    inFlight.erase(found);
    std::unique_ptr<HttpTransfer> transfer = std::move(entry->transfer);
    const HttpResponse response = transfer->Finish(result);
    transfer.reset();
    Finished(*entry, response);
    if (entry->settings.outbox->wantsCheckpoint()) entry->settings.outbox->Checkpoint();
    std::lock_guard lock(mutex);
    Changed();  // the channel may send its next request
    ++collected;
  }
  return collected;
}

void DeliveryWorker::State::CutOffInFlight() {
  // Cut off by the exit: nothing is known of these, nothing changes; the events stay queued.
  // The service took at least this long, which the next start's exit goes by.
  const auto now = std::chrono::steady_clock::now();
  for (auto& [easy, entry] : inFlight) {
    entry->Took(std::chrono::duration_cast<milliseconds>(now - entry->sentAt));
    curl->curl_multi_remove_handle(multi, easy);
    entry->transfer.reset();
    entry->events.clear();
  }
  inFlight.clear();
}

void DeliveryWorker::State::Finished(Entry& entry, const HttpResponse& response) {
  Outbox& outbox = *entry.settings.outbox;
  const std::vector<OutboxEvent> events = std::move(entry.events);
  entry.events.clear();
  // What this service takes, for the exit's choice of what may still start.
  entry.Took(std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - entry.sentAt));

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
  const int status = response.answered() ? response.status : 0;
  if (status >= 200 && status <= 299) {
    outbox.Remove(sequences);
    report.outcome = DeliveryReport::Outcome::Delivered;
    if (entry.retry.failures != 0 || entry.retry.nextAttemptMs != 0) {
      entry.retry = {};
      outbox.SetRetryState(entry.retry);
    }
  } else if (status == 401 || status == 403) {
    // A wrong or revoked key: sending again this run cannot help, and the events are not the
    // fault. They wait for a start with a key the service takes.
    {
      std::lock_guard lock(mutex);
      entry.refused = true;
    }
    report.outcome = DeliveryReport::Outcome::Refused;
    RedactedLog::Error(name + ": the service refused the key or token (status " + std::to_string(status) + ", " +
                       BodySnippet(response) + "); nothing more is sent this run; the events (" +
                       std::to_string(outbox.size()) + " queued) are kept and sent again at the next start");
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
  report.response = response;
  if (!entry.inbox) return;
  std::weak_ptr<Channel> channel = entry.channel;
  entry.inbox->Post([channel, report = std::move(report)] {
    if (const auto target = channel.lock()) target->OnDelivered(report);
  });
}

}  // namespace clients::net
