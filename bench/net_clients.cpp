// The networked clients against the game's frame: what queuing an event costs the main thread,
// whether a worker busy sending changes a level frame, and how long the exit takes with a
// collector that never answers. Servers are plain HTTP on 127.0.0.1.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "clients/game_analytics.h"
#include "clients/net/delivery_worker.h"
#include "clients/net/network_game_analytics.h"
#include "clients/net/outbox.h"
#include "engine/world.h"
#include "level_session.h"
#include "../tests/support/temp_folder.h"

namespace {

using namespace std::chrono_literals;
using clients::net::ChannelSettings;
using clients::net::DeliveryWorker;
using clients::net::NetworkGameAnalytics;

// A collector on 127.0.0.1 that accepts everything, or holds every request until it closes.
class Collector {
 public:
  explicit Collector(bool hang) : hang_(hang) {
    server_.Post(".*", [this](const httplib::Request&, httplib::Response& response) {
      while (hang_ && !closing_) std::this_thread::sleep_for(1ms);
      ++requests_;
      response.set_content("{}", "application/json");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~Collector() {
    closing_ = true;
    server_.stop();
    thread_.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  int requests() const { return requests_; }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  bool hang_;
  std::atomic<bool> closing_{false};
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
  Collector collector(false);
  NetworkGameAnalytics client(std::make_shared<DeliveryWorker>());
  client.Initialize(Settings(folder.path(), state.range(0) ? collector.url() : std::string()));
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
  Collector collector(false);
  NetworkGameAnalytics client(std::make_shared<DeliveryWorker>());
  client.Initialize(Settings(folder.path(), state.range(0) ? collector.url() : std::string()));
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
  Collector collector(true);
  for (auto _ : state) {
    NetworkGameAnalytics client(std::make_shared<DeliveryWorker>());
    client.Initialize(Settings(folder.path(), collector.url()));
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

}  // namespace

BENCHMARK_MAIN();
