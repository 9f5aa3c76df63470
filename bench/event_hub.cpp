// How much does one raise of a class-wide event cost, against a bare loop over function pointers
// and against two signal libraries? One int payload, each callback adds it to a counter.
#include <benchmark/benchmark.h>

#include <boost/signals2/signal.hpp>
#include <sigc++/sigc++.h>

#include <cstdint>
#include <vector>

#include "framework/mox_event.h"

namespace {

struct Counter {
  std::int64_t total = 0;
  void Add(int amount) { total += amount; }
};

struct VirtualCounterBase {
  virtual ~VirtualCounterBase() = default;
  virtual void Add(int amount) = 0;
};

struct VirtualCounter final : VirtualCounterBase {
  std::int64_t total = 0;
  void Add(int amount) override { total += amount; }
};

// A function pointer carries no object, so the floor's callbacks share one counter.
std::int64_t gFloorTotal = 0;
void AddToFloorTotal(int amount) { gFloorTotal += amount; }

int Subscribers(const benchmark::State& state) { return static_cast<int>(state.range(0)); }

template <class CounterType>
void KeepTotals(const std::vector<CounterType>& counters) {
  for (const CounterType& counter : counters) benchmark::DoNotOptimize(counter.total);
}

void BM_FunctionPointerLoop(benchmark::State& state) {
  std::vector<void (*)(int)> callbacks(static_cast<std::size_t>(Subscribers(state)),
                                       &AddToFloorTotal);
  for (auto _ : state) {
    for (void (*callback)(int) : callbacks) callback(1);
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(gFloorTotal);
}

void BM_MoxEvent(benchmark::State& state) {
  std::vector<Counter> counters(static_cast<std::size_t>(Subscribers(state)));
  MoxEvent<int> event;
  for (Counter& counter : counters) event.Subscribe<&Counter::Add>(counter);
  for (auto _ : state) {
    event.Raise(1);
    benchmark::ClobberMemory();
  }
  KeepTotals(counters);
}

// How the behaviours subscribe their hooks: a virtual member, dispatched to the override.
void BM_MoxEventVirtual(benchmark::State& state) {
  std::vector<VirtualCounter> counters(static_cast<std::size_t>(Subscribers(state)));
  MoxEvent<int> event;
  for (VirtualCounter& counter : counters) event.Subscribe<&VirtualCounterBase::Add>(counter);
  for (auto _ : state) {
    event.Raise(1);
    benchmark::ClobberMemory();
  }
  KeepTotals(counters);
}

void BM_BoostSignals2(benchmark::State& state) {
  std::vector<Counter> counters(static_cast<std::size_t>(Subscribers(state)));
  boost::signals2::signal<void(int)> signal;
  for (Counter& counter : counters) {
    signal.connect([&counter](int amount) { counter.Add(amount); });
  }
  for (auto _ : state) {
    signal(1);
    benchmark::ClobberMemory();
  }
  KeepTotals(counters);
}

void BM_Sigcpp3(benchmark::State& state) {
  std::vector<Counter> counters(static_cast<std::size_t>(Subscribers(state)));
  sigc::signal<void(int)> signal;
  for (Counter& counter : counters) signal.connect(sigc::mem_fun(counter, &Counter::Add));
  for (auto _ : state) {
    signal.emit(1);
    benchmark::ClobberMemory();
  }
  KeepTotals(counters);
}

BENCHMARK(BM_FunctionPointerLoop)->Arg(1)->Arg(10)->Arg(100);
BENCHMARK(BM_MoxEvent)->Arg(1)->Arg(10)->Arg(100);
BENCHMARK(BM_MoxEventVirtual)->Arg(1)->Arg(10)->Arg(100);
BENCHMARK(BM_BoostSignals2)->Arg(1)->Arg(10)->Arg(100);
BENCHMARK(BM_Sigcpp3)->Arg(1)->Arg(10)->Arg(100);

}  // namespace

BENCHMARK_MAIN();
