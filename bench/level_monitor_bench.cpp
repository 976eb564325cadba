// SPDX-License-Identifier: GPL-3.0-or-later
// One tick of the memory page's memory-load graph (572 x 114, stored as the window stores
// LevelMonitor1): one full sample and a full redraw with the history full, so every column is
// drawn. On the sim machine the figure is the control's own cost; on the Linux host it adds
// the real readings of /proc/meminfo, /proc/stat and the root file system.
#include "app/Form1StoredProperties.h"
#include "monitor/LevelMonitor.h"
#include "platform/host/HostSystem.h"
#include "platform/sim/SimPlatform.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

namespace {

using namespace quenvary;

constexpr int kWidth = 572;
constexpr int kHeight = 114;

// beforeTick may change the machine's figures; it costs a store, not a reading.
void RunTicks(benchmark::State& state, platform::SystemApi& system, platform::MemoryApi& memory,
              const std::function<void(unsigned)>& beforeTick) {
    monitor::LevelSampling sampling(system, memory);
    monitor::LevelMonitor graph(sampling);
    graph.ReadProperties(app::Form1StoredProperties().PropertiesOf("LevelMonitor1"));
    graph.Resize(kWidth, kHeight);
    graph.ApplyLoadedProperties();
    // A full history: the redraw draws every column.
    unsigned tick = 0;
    for (; tick < kWidth; ++tick) {
        beforeTick(tick);
        graph.Tick();
    }
    for (auto _ : state) {
        beforeTick(tick++);
        graph.Tick();
        benchmark::DoNotOptimize(graph.surface().image().constBits());
    }
    state.counters["first_valid_index"] = graph.history().FirstValidIndex();
}

std::unique_ptr<platform::SimPlatform> SimMachine() {
    return platform::SimPlatform::FromJson(
        R"({"version": {"majorVersion": 5, "minorVersion": 1, "buildNumber": 2600, "platformId": 2},
            "memory": {"totalPhys": 536870912, "availPhys": 187265024,
                       "totalPageFile": 1313787904, "availPageFile": 905289728,
                       "totalVirtual": 2147352576, "availVirtual": 2013265920},
            "drives": {"C": {"totalBytes": 40000000000, "totalFreeBytes": 12000000000,
                             "freeBytesAvailable": 12000000000}},
            "processes": []})");
}

void BM_TickSim(benchmark::State& state) {
    auto sim = SimMachine();
    // A memory load that changes with every tick, so each segment has a height to draw.
    auto& machine = sim->machine();
    RunTicks(state, sim->system(), sim->memory(),
             [&machine](unsigned tick) { machine.memory.memoryLoad = (tick * 37) % 101; });
}

// The same with a steady memory load: a flat line, the least the redraw can paint.
void BM_TickSimSteady(benchmark::State& state) {
    auto sim = SimMachine();
    auto& machine = sim->machine();
    RunTicks(state, sim->system(), sim->memory(), [&machine](unsigned) { machine.memory.memoryLoad = 50; });
}

void BM_TickHost(benchmark::State& state) {
    platform::host::HostSystem system;
    platform::host::HostMemory memory;
    RunTicks(state, system, memory, [](unsigned) {});
}

BENCHMARK(BM_TickSim)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TickSimSteady)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TickHost)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
