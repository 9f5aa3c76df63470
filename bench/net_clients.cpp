// The networked clients against the game's frame: what queuing an event costs the main thread,
// whether a worker busy sending changes a level frame, how long the exit takes with a
// collector that never answers, how fast a backlog leaves across channels when one service
// hangs, and how many events a clean exit against a slow service sends twice. Servers are
// plain HTTP on 127.0.0.1.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

#include "clients/game_analytics.h"
#include "clients/net/delivery_worker.h"
#include "clients/net/network_game_analytics.h"
#include "clients/net/outbox.h"
#include "engine/world.h"
#include "level_session.h"
#include "../tests/support/temp_folder.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
using clients::net::ChannelSettings;
using clients::net::DeliveryWorker;
using clients::net::NetworkGameAnalytics;

// A service (or collector) on 127.0.0.1: answers at once, after a random time in
// [minMs, maxMs], or never (until it closes). Counts every event id it is sent.
class Service {
 public:
  Service(int minMs, int maxMs, bool hang = false) : hang_(hang) {
    server_.new_task_queue = [] { return new httplib::ThreadPool(8); };
    server_.Post(".*", [this, minMs, maxMs](const httplib::Request& request, httplib::Response& response) {
      int wait = minMs;
      {
        std::lock_guard lock(mutex_);
        if (maxMs > minMs) wait = std::uniform_int_distribution<int>(minMs, maxMs)(random_);
      }
      const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait);
      std::unique_lock lock(mutex_);
      // Asleep until then (or until it closes): a held request costs the machine nothing.
      if (hang_) {
        closed_.wait(lock, [&] { return closing_.load(); });
      } else {
        closed_.wait_until(lock, until, [&] { return closing_.load(); });
      }
      ++requests_;
      std::stringstream ids(request.get_header_value("Idempotency-Key"));
      for (std::string id; std::getline(ids, id, ',');) ++seen_[id];
      response.set_content("{}", "application/json");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(1ms);
  }
  ~Service() {
    {
      std::lock_guard lock(mutex_);
      closing_ = true;
    }
    closed_.notify_all();
    server_.stop();
    thread_.join();
  }
  // The service's root (a collector adds its own path) and an address on it for a channel.
  std::string address() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::string url() const { return address() + "/events"; }
  int requests() const { return requests_; }
  // Events received, and of those how many were copies of one received before.
  std::pair<int, int> Counts() {
    std::lock_guard lock(mutex_);
    int total = 0, repeats = 0;
    for (const auto& [id, count] : seen_) {
      total += count;
      repeats += count - 1;
    }
    return {total, repeats};
  }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  bool hang_;
  std::atomic<bool> closing_{false};
  std::mutex mutex_;
  std::condition_variable closed_;
  std::mt19937 random_{12345};
  std::map<std::string, int> seen_;
  std::atomic<int> requests_{0};
};

clients::GameAnalytics::Settings Settings(const std::filesystem::path& data, const std::string& url) {
  clients::GameAnalytics::Settings settings;
  settings.dataFolder = data;
  settings.collectorUrl = url;
  settings.gameKey = "bench-game";
  settings.secretKey = "bench-secret-not-real";
  return settings;
}

// One progression event queued from the main thread (one SQLite transaction in WAL mode), each
// timed on its own: the median and the 99th percentile of 5,000, with no collector set (arg 0:
// the worker idle) and while the worker sends them (arg 1).
void BM_EnqueueProgressionEvent(benchmark::State& state) {
  test_support::TempFolder folder("ember-bench-enqueue");
  Service collector(0, 0);
  NetworkGameAnalytics client(std::make_shared<DeliveryWorker>());
  client.Initialize(Settings(folder.path(), state.range(0) ? collector.address() : std::string()));
  std::vector<double> micros;
  for (auto _ : state) {
    micros.clear();
    for (int i = 0; i < 5000; ++i) {
      const auto start = std::chrono::steady_clock::now();
      client.AddProgressionEvent(clients::ProgressionStatus::Start, "World01", "Level 1");
      micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
  }
  std::sort(micros.begin(), micros.end());
  state.counters["median_us"] = micros[micros.size() / 2];
  state.counters["p99_us"] = micros[micros.size() * 99 / 100];
  state.counters["max_us"] = micros.back();
  client.Shutdown();
}
BENCHMARK(BM_EnqueueProgressionEvent)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

// A level frame in play (100 pickups) with the analytics worker idle (arg 0: no collector set)
// or sending 10,000 queued events (arg 1); requests_during shows the sending overlapped.
void BM_LevelFrameWhileSending(benchmark::State& state) {
  test_support::TempFolder folder("ember-bench-frame");
  Service collector(0, 0);
  NetworkGameAnalytics client(std::make_shared<DeliveryWorker>());
  client.Initialize(Settings(folder.path(), state.range(0) ? collector.address() : std::string()));
  bench_support::LevelSession session;
  engine::World& world = session.world();
  const engine::Vec2 centre = world.screenSize() * 0.5f;
  world.input().ReportPress(centre);
  world.Frame(bench_support::FRAME_SECONDS);
  world.input().ReportRelease(centre);
  for (int i = 0; i < 10; ++i) world.Frame(bench_support::FRAME_SECONDS);
  for (int i = 0; i < 10'000; ++i) client.AddProgressionEvent(clients::ProgressionStatus::Start, "World01", "Level 1");
  const int before = collector.requests();
  for (auto _ : state) world.Frame(bench_support::FRAME_SECONDS);
  state.counters["requests_during"] = collector.requests() - before;
  client.Shutdown();
}
BENCHMARK(BM_LevelFrameWhileSending)->Arg(0)->Arg(1)->Iterations(30000)->Unit(benchmark::kMicrosecond);

// The exit with a request in flight to a collector that never answers.
void BM_ShutdownWithHungCollector(benchmark::State& state) {
  test_support::TempFolder folder("ember-bench-shutdown");
  Service collector(0, 0, true);
  for (auto _ : state) {
    NetworkGameAnalytics client(std::make_shared<DeliveryWorker>());
    client.Initialize(Settings(folder.path(), collector.address()));
    for (int i = 0; i < 100; ++i) client.AddProgressionEvent(clients::ProgressionStatus::Start, "World01", "Level 1");
    std::this_thread::sleep_for(50ms);  // the full batch of 100 is in flight
    const auto start = std::chrono::steady_clock::now();
    client.Shutdown();
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}
BENCHMARK(BM_ShutdownWithHungCollector)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// Opening a full outbox at start (10,000 progression events): the open's integrity check reads
// every page and the id index, on the main thread before the first frame.
void BM_OpenFullOutbox(benchmark::State& state) {
  test_support::TempFolder folder("ember-bench-open");
  const std::filesystem::path file = folder.path() / "game-analytics-outbox.db";
  {
    clients::net::Outbox outbox(file, "Bench");
    const std::string payload(300, 'p');
    for (int i = 0; i < 10'000; ++i) outbox.Append(payload);
    outbox.Checkpoint();
  }
  for (auto _ : state) {
    clients::net::Outbox outbox(file, "Bench");
    benchmark::DoNotOptimize(outbox.size());
  }
  state.counters["file_kib"] = static_cast<double>(std::filesystem::file_size(file)) / 1024.0;
}
BENCHMARK(BM_OpenFullOutbox)->Iterations(20)->Unit(benchmark::kMillisecond);


// A client's side of the worker: the batch's payloads as a JSON array, their ids in the header.
class BenchChannel : public clients::net::Channel {
 public:
  explicit BenchChannel(std::string url) : url_(std::move(url)) {}
  std::optional<clients::net::HttpRequest> BuildRequest(const std::vector<clients::net::OutboxEvent>& events) override {
    clients::net::HttpRequest request;
    request.url = url_;
    std::string ids;
    request.body = "[";
    for (const auto& e : events) {
      request.body += (request.body.size() > 1 ? "," : "") + e.payload;
      ids += (ids.empty() ? "" : ",") + e.id;
    }
    request.body += "]";
    request.headers = {{"Content-Type", "application/json"}, {"Idempotency-Key", ids}};
    return request;
  }

 private:
  std::string url_;
};

ChannelSettings BenchSettings(const std::string& name, std::shared_ptr<clients::net::Outbox> outbox) {
  ChannelSettings settings;
  settings.name = name;
  settings.outbox = std::move(outbox);
  settings.batchLimit = 100;
  return settings;
}

// Events per second delivered from a backlog of 5,000 (2,500 each on two healthy channels,
// answered in 20 ms), alone (arg 0) or beside a third channel whose service never answers
// (arg 1, holding 2,500 more). The aim: the healthy two as fast beside the hung one as alone.
void BM_BacklogWithOneServiceHung(benchmark::State& state) {
  const bool withHung = state.range(0) == 1;
  Service first(20, 20), second(20, 20), hung(0, 0, true);
  double seconds = 0;
  int delivered = 0;
  for (auto _ : state) {
    test_support::TempFolder folder("ember-bench-backlog");
    std::vector<std::shared_ptr<clients::net::Outbox>> outboxes;
    for (int c = 0; c < 3; ++c) {
      outboxes.push_back(std::make_shared<clients::net::Outbox>(folder.path() / ("c" + std::to_string(c) + ".db"), "Bench"));
      for (int i = 0; i < 2500; ++i) outboxes.back()->Append(R"({"category":"progression"})");
    }
    DeliveryWorker worker;
    const auto start = std::chrono::steady_clock::now();
    worker.Add(BenchSettings("first", outboxes[0]), std::make_shared<BenchChannel>(first.url()), nullptr);
    worker.Add(BenchSettings("second", outboxes[1]), std::make_shared<BenchChannel>(second.url()), nullptr);
    if (withHung) worker.Add(BenchSettings("hung", outboxes[2]), std::make_shared<BenchChannel>(hung.url()), nullptr);
    const auto deadline = start + 120s;
    while ((outboxes[0]->size() > 0 || outboxes[1]->size() > 0) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(1ms);
    }
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(took);
    seconds += took;
    delivered += static_cast<int>(5000 - outboxes[0]->size() - outboxes[1]->size());
    worker.Shutdown();
  }
  state.counters["events_per_s"] = delivered / seconds;
}
BENCHMARK(BM_BacklogWithOneServiceHung)->Arg(0)->Arg(1)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// The exit with a request in flight on each of three channels whose services never answer:
// median and max of 20 exits (aim: under 500 ms).
void BM_ExitWithEveryServiceHung(benchmark::State& state) {
  Service a(0, 0, true), b(0, 0, true), c(0, 0, true);
  std::vector<double> times;
  for (auto _ : state) {
    test_support::TempFolder folder("ember-bench-exit");
    // Held beyond the worker's exit, as the clients hold theirs: closing an outbox (its last
    // checkpoint, a sync) belongs to the clients' release after it.
    std::vector<std::shared_ptr<clients::net::Outbox>> outboxes;
    DeliveryWorker worker;
    int n = 0;
    for (Service* service : {&a, &b, &c}) {
      auto outbox = std::make_shared<clients::net::Outbox>(folder.path() / ("c" + std::to_string(n) + ".db"), "Bench");
      outboxes.push_back(outbox);
      for (int i = 0; i < 10; ++i) outbox->Append("{}");
      worker.Add(BenchSettings("hung" + std::to_string(n++), outbox), std::make_shared<BenchChannel>(service->url()), nullptr);
    }
    std::this_thread::sleep_for(50ms);  // each channel's request is in flight
    const auto start = std::chrono::steady_clock::now();
    worker.Shutdown();
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    state.SetIterationTime(times.back() / 1000);
  }
  std::sort(times.begin(), times.end());
  state.counters["median_ms"] = times[times.size() / 2];
  state.counters["max_ms"] = times.back();
}
BENCHMARK(BM_ExitWithEveryServiceHung)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

// What the last exit left goes in one more run, as the next start would send it; then the
// counters say how many events the service got more than once.
void SendWhatIsLeftAndCountRepeats(benchmark::State& state, Service& slow,
                                   const std::shared_ptr<clients::net::Outbox>& outbox) {
  {
    DeliveryWorker worker;
    worker.Add(BenchSettings("slow", outbox), std::make_shared<BenchChannel>(slow.url()), nullptr);
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (outbox->size() > 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
    worker.Shutdown();
  }
  const auto [total, repeats] = slow.Counts();
  state.counters["events"] = total - repeats;
  state.counters["repeats"] = repeats;
  state.counters["repeat_percent"] = 100.0 * repeats / std::max(1, total - repeats);
}

// Clean exits against a service answering in 200-800 ms: each of 10 runs queues 40 events and
// exits; the share of events the service got more than once (by id). Arg 0: over 2 s in
// batches of 10 with no batch delay, so a request is in flight at nearly every exit (the worst
// case). Arg 1: over 5 s as the game's analytics batch them (up to 100, the oldest waiting 3 s).
// Aim: under 1 %.
void BM_RepeatsAfterCleanExitsAgainstASlowService(benchmark::State& state) {
  const bool asTheGame = state.range(0) == 1;
  for (auto _ : state) {
    Service slow(200, 800);
    test_support::TempFolder folder("ember-bench-repeats");
    auto outbox = std::make_shared<clients::net::Outbox>(folder.path() / "slow.db", "Bench");
    for (int run = 0; run < 10; ++run) {
      DeliveryWorker worker;
      ChannelSettings settings = BenchSettings("slow", outbox);
      settings.batchLimit = asTheGame ? 100 : 10;
      if (asTheGame) settings.batchDelay = 3s;
      worker.Add(settings, std::make_shared<BenchChannel>(slow.url()), nullptr);
      for (int i = 0; i < 40; ++i) {
        outbox->Append(R"({"category":"progression"})");
        worker.Wake();
        std::this_thread::sleep_for(asTheGame ? 125ms : 50ms);
      }
      worker.Shutdown();
    }
    SendWhatIsLeftAndCountRepeats(state, slow, outbox);
  }
}
BENCHMARK(BM_RepeatsAfterCleanExitsAgainstASlowService)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

// The killed process of the benchmark below: its channel queues an event every 50 ms while the
// worker sends them, until it is killed (or 10 s pass).
constexpr const char* KILL_TARGET = "EMBER_BENCH_KILL_TARGET";
int QueueUntilKilled(const std::string& target) {
  const std::string file = target.substr(0, target.find(' '));
  const std::string url = target.substr(target.find(' ') + 1);
  auto outbox = std::make_shared<clients::net::Outbox>(file, "Bench");
  DeliveryWorker worker;
  ChannelSettings settings = BenchSettings("slow", outbox);
  settings.batchLimit = 10;
  worker.Add(settings, std::make_shared<BenchChannel>(url), nullptr);
  for (int i = 0; i < 200; ++i) {
    outbox->Append(R"({"category":"progression"})");
    worker.Wake();
    std::this_thread::sleep_for(50ms);
  }
  return 0;
}

// The same ten runs against the 200-800 ms service, each ended by SIGKILL after 2 s instead of
// a clean exit (a process of its own, this binary started again); then one more run sends what
// is left. The share of events the service got more than once.
void BM_RepeatsAfterKillsAgainstASlowService(benchmark::State& state) {
  for (auto _ : state) {
    Service slow(200, 800);
    test_support::TempFolder folder("ember-bench-kills");
    const std::string file = (folder.path() / "slow.db").string();
    for (int run = 0; run < 10; ++run) {
      std::vector<std::string> variables;
      for (char** v = environ; *v != nullptr; ++v) variables.emplace_back(*v);
      variables.push_back(std::string(KILL_TARGET) + "=" + file + " " + slow.url());
      std::vector<char*> envp;
      for (std::string& v : variables) envp.push_back(v.data());
      envp.push_back(nullptr);
      std::string self = "/proc/self/exe";
      char* argv[] = {self.data(), nullptr};
      pid_t child = 0;
      if (posix_spawn(&child, self.c_str(), nullptr, nullptr, argv, envp.data()) != 0) {
        state.SkipWithError("could not start the killed process");
        return;
      }
      std::this_thread::sleep_for(2s);
      kill(child, SIGKILL);
      int status = 0;
      waitpid(child, &status, 0);
    }
    SendWhatIsLeftAndCountRepeats(state, slow, std::make_shared<clients::net::Outbox>(file, "Bench"));
  }
}
BENCHMARK(BM_RepeatsAfterKillsAgainstASlowService)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  if (const char* target = std::getenv(KILL_TARGET)) return QueueUntilKilled(target);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
