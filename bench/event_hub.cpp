// How much does one raise of a class-wide event cost, against a bare loop over function pointers
// and against two signal libraries? One int payload, each callback adds it to a counter.
#include <benchmark/benchmark.h>

#include <boost/signals2/signal.hpp>
#include <sigc++/sigc++.h>

#include <cstddef>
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

// A function pointer carries no object, so the floor's callbacks all add to one counter. So do
// everyone else's: every variant does the same work, one add chained on the previous one.
std::int64_t gFloorTotal = 0;
void AddToFloorTotal(int amount) { gFloorTotal += amount; }

// Class-wide, like the manager's events: any callback could reach them, so a raise reads its
// list from memory rather than from registers the compiler proved nobody else touches.
std::vector<void (*)(int)> gFloorCallbacks;
MoxEvent<int> gMoxEvent;
boost::signals2::signal<void(int)> gBoostSignal;
sigc::signal<void(int)> gSigcSignal;

int Subscribers(const benchmark::State& state) { return static_cast<int>(state.range(0)); }

void BM_FunctionPointerLoop(benchmark::State& state) {
  gFloorCallbacks.assign(static_cast<std::size_t>(Subscribers(state)), &AddToFloorTotal);
  for (auto _ : state) {
    for (void (*callback)(int) : gFloorCallbacks) callback(1);
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(gFloorTotal);
  gFloorCallbacks.clear();
}

void BM_MoxEvent(benchmark::State& state) {
  Counter counter;
  for (int i = 0; i < Subscribers(state); ++i) gMoxEvent.Subscribe<&Counter::Add>(counter);
  for (auto _ : state) {
    gMoxEvent.Raise(1);
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(counter.total);
  gMoxEvent.Clear();
}

// How the behaviours subscribe their hooks: a virtual member, dispatched to the override.
void BM_MoxEventVirtual(benchmark::State& state) {
  VirtualCounter counter;
  for (int i = 0; i < Subscribers(state); ++i) {
    gMoxEvent.Subscribe<&VirtualCounterBase::Add>(counter);
  }
  for (auto _ : state) {
    gMoxEvent.Raise(1);
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(counter.total);
  gMoxEvent.Clear();
}

void BM_BoostSignals2(benchmark::State& state) {
  Counter counter;
  for (int i = 0; i < Subscribers(state); ++i) {
    gBoostSignal.connect([&counter](int amount) { counter.Add(amount); });
  }
  for (auto _ : state) {
    gBoostSignal(1);
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(counter.total);
  gBoostSignal.disconnect_all_slots();
}

void BM_Sigcpp3(benchmark::State& state) {
  Counter counter;
  for (int i = 0; i < Subscribers(state); ++i) {
    gSigcSignal.connect(sigc::mem_fun(counter, &Counter::Add));
  }
  for (auto _ : state) {
    gSigcSignal.emit(1);
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(counter.total);
  gSigcSignal.clear();
}

BENCHMARK(BM_FunctionPointerLoop)->Arg(1)->Arg(10)->Arg(100);
BENCHMARK(BM_MoxEvent)->Arg(1)->Arg(10)->Arg(100);
BENCHMARK(BM_MoxEventVirtual)->Arg(1)->Arg(10)->Arg(100);
BENCHMARK(BM_BoostSignals2)->Arg(1)->Arg(10)->Arg(100);
BENCHMARK(BM_Sigcpp3)->Arg(1)->Arg(10)->Arg(100);

}  // namespace

BENCHMARK_MAIN();
