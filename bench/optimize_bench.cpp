// SPDX-License-Identifier: GPL-3.0-or-later
// A whole memory optimization on the Linux host, under a limit small enough for a shared or CI
// machine: QUENVARY_OPTIMIZE_LIMIT_MB, 512 MiB when it is unset. Prints the allocation and the
// release throughput and the longest gap between two message pumps of the run.
#include "memory/Optimizer.h"
#include "memory/RunReceipts.h"
#include "platform/store/RunHistory.h"
#include "platform/ClockApi.h"
#include "platform/host/FdFiles.h"
#include "platform/host/HostBlocks.h"
#include "platform/host/HostSystem.h"
#include "platform/host/ProcText.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <time.h>

namespace {

using Clock = std::chrono::steady_clock;
namespace host = quenvary::platform::host;
using quenvary::memory::Optimizer;
using quenvary::memory::ProgressIndicator;

double ThreadCpuMs() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The clock of the run: no events to run, only the times of the pumps, by the wall
// clock and by the processor time of the thread (which leaves out the time the thread waited
// for a processor on a busy machine).
struct TimedClock final : quenvary::platform::ClockApi {
    Clock::time_point lastPump{};
    Clock::duration longestGap{};
    double lastPumpCpuMs = -1;
    double longestCpuGapMs = 0;
    void PumpMessages() override {
        const auto now = Clock::now();
        const double cpu = ThreadCpuMs();
        if (lastPump != Clock::time_point{})
            longestGap = std::max(longestGap, now - lastPump);
        if (lastPumpCpuMs >= 0)
            longestCpuGapMs = std::max(longestCpuGapMs, cpu - lastPumpCpuMs);
        lastPump = now;
        lastPumpCpuMs = cpu;
    }
};

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double ResidentMiB() {
    const auto status = host::ReadFile("/proc/self/status", 64 * 1024);
    return status ? static_cast<double>(host::KilobyteField(*status, "VmRSS").value_or(0)) / (1 << 20) : 0;
}

// The optimization with its receipt or without: the readings before and after, the history's
// record (in a file, as the host keeps it) and nothing else, since the watch runs after the run.
void OptimizeMemory(benchmark::State& state, bool withReceipts) {
    std::string complaint;
    const std::uint64_t limit =
        host::OptimizeLimitFromText(std::getenv("QUENVARY_OPTIMIZE_LIMIT_MB"), &complaint).value_or(512ull << 20);
    const auto room = host::ReadSystemRoom();
    if (!complaint.empty() || limit == 0 || !room || room->available < host::SafetyFloor(room->total) + 2 * limit) {
        state.SkipWithError("no limit, or the machine cannot spare twice the limit above its reserve");
        return;
    }
    double runRate = 0, allocRate = 0, releaseRate = 0, longestGapMs = 0, longestCpuGapMs = 0, peakGrowth = 0, keptAfter = 0;
    std::int64_t passes = 0, runs = 0;
    for (auto _ : state) {
        host::HostMemory memory(limit);
        TimedClock clock;
        const std::string historyFolder = "/tmp/quenvary-bench-history-" + std::to_string(::getpid());
        quenvary::platform::SqliteRunHistory history(historyFolder);
        quenvary::memory::RunReceipts receipts(memory, clock, history);
        Clock::time_point allocStart{}, releaseStart{}, end{};
        const double residentBefore = ResidentMiB();
        double residentAtRelease = 0;
        Optimizer optimizer(memory, clock,
                            {{},
                             {},
                             [&](const ProgressIndicator& p) {
                                 const auto now = Clock::now();
                                 if (p.visible && p.maximum == Optimizer::kProgressMaximum && p.value == 0)
                                     allocStart = now;
                                 else if (p.visible && p.maximum != Optimizer::kProgressMaximum &&
                                          releaseStart == Clock::time_point{}) {
                                     releaseStart = now;
                                     residentAtRelease = ResidentMiB();
                                 }
                                 else if (!p.visible)
                                     end = now;
                             },
                             {},
                             withReceipts ? std::function<void()>([&] { receipts.RunStarting(); })
                                          : std::function<void()>(),
                             withReceipts ? std::function<void(std::int64_t)>([&](std::int64_t blocks) {
                                 receipts.RunEnded(blocks, Optimizer::kBlockBytes);
                                 end = Clock::now();
                             })
                                          : std::function<void(std::int64_t)>()});
        const auto runStart = Clock::now();
        optimizer.OptimizeMemory();
        runRate += static_cast<double>(optimizer.lastBlocks()) * Optimizer::kBlockBytes / 1e6 /
                   Seconds(Clock::now() - runStart);
        std::filesystem::remove_all(historyFolder);
        peakGrowth = std::max(peakGrowth, residentAtRelease - residentBefore);
        keptAfter = std::max(keptAfter, ResidentMiB() - residentBefore);
        const double megabytes = static_cast<double>(optimizer.lastBlocks()) * Optimizer::kBlockBytes / 1e6;
        allocRate += megabytes / Seconds(releaseStart - allocStart);
        releaseRate += megabytes / Seconds(end - releaseStart);
        longestGapMs = std::max(longestGapMs, std::chrono::duration<double, std::milli>(clock.longestGap).count());
        longestCpuGapMs = std::max(longestCpuGapMs, clock.longestCpuGapMs);
        passes = optimizer.lastPasses();
        ++runs;
    }
    state.counters["limit_MiB"] = static_cast<double>(limit >> 20);
    state.counters["passes"] = static_cast<double>(passes);
    // The whole run, receipt included where there is one: blocks taken and given back per second.
    state.counters["run_MB_per_s"] = runRate / static_cast<double>(runs);
    state.counters["alloc_MB_per_s"] = allocRate / static_cast<double>(runs);
    state.counters["release_MB_per_s"] = releaseRate / static_cast<double>(runs);
    state.counters["longest_pump_gap_ms"] = longestGapMs;
    state.counters["longest_pump_gap_cpu_ms"] = longestCpuGapMs;
    // Resident memory of the process: growth while the blocks are held, and what stays afterwards.
    state.counters["rss_held_MiB"] = peakGrowth;
    state.counters["rss_kept_MiB"] = keptAfter;
}
void BM_OptimizeMemory(benchmark::State& state) { OptimizeMemory(state, false); }
void BM_OptimizeMemoryWithReceipt(benchmark::State& state) { OptimizeMemory(state, true); }
BENCHMARK(BM_OptimizeMemory)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_OptimizeMemoryWithReceipt)->Unit(benchmark::kMillisecond)->Iterations(5);

// The floor under any optimization: the same bytes mapped, every page written, and unmapped, in
// mappings of the optimizer's size, with no reserve check and no receipt.
void BM_RawFaultAndTouch(benchmark::State& state) {
    std::string complaint;
    const std::uint64_t limit =
        host::OptimizeLimitFromText(std::getenv("QUENVARY_OPTIMIZE_LIMIT_MB"), &complaint).value_or(512ull << 20);
    constexpr std::size_t kMapping = 100 * Optimizer::kBlockBytes;
    const long page = ::sysconf(_SC_PAGESIZE);
    double rate = 0;
    std::int64_t runs = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        std::vector<void*> maps;
        for (std::uint64_t held = 0; held + kMapping <= limit; held += kMapping) {
            void* map = ::mmap(nullptr, kMapping, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (map == MAP_FAILED)
                break;
            for (std::size_t at = 0; at < kMapping; at += static_cast<std::size_t>(page))
                static_cast<volatile char*>(map)[at] = 1;
            maps.push_back(map);
        }
        for (auto it = maps.rbegin(); it != maps.rend(); ++it)
            ::munmap(*it, kMapping);
        rate += static_cast<double>(maps.size() * kMapping) / 1e6 / Seconds(Clock::now() - start);
        ++runs;
    }
    state.counters["run_MB_per_s"] = rate / static_cast<double>(runs);
}
BENCHMARK(BM_RawFaultAndTouch)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
