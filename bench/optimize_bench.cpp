// A whole memory optimization on the Linux host, under a limit small enough for a shared or CI
// machine: QUENVARY_OPTIMIZE_LIMIT_MB, 512 MiB when it is unset. Prints the allocation and the
// release throughput and the longest gap between two message pumps of the run.
#include "memory/Optimizer.h"
#include "platform/WindowApi.h"
#include "platform/host/FdFiles.h"
#include "platform/host/HostBlocks.h"
#include "platform/host/HostSystem.h"
#include "platform/host/ProcText.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>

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

// The window's side of the run: no events to run, only the times of the pumps, by the wall
// clock and by the processor time of the thread (which leaves out the time the thread waited
// for a processor on a busy machine).
struct TimedWindows final : quenvary::platform::WindowApi {
    Clock::time_point lastPump{};
    Clock::duration longestGap{};
    double lastPumpCpuMs = -1;
    double longestCpuGapMs = 0;
    void SetWindowNotTopMost(QWidget&) override {}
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
    void ExitProcess(int) override {}
    void OnTerminationRequest(std::function<void()>) override {}
};

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double ResidentMiB() {
    const auto status = host::ReadFile("/proc/self/status", 64 * 1024);
    return status ? static_cast<double>(host::KilobyteField(*status, "VmRSS").value_or(0)) / (1 << 20) : 0;
}

void BM_OptimizeMemory(benchmark::State& state) {
    std::string complaint;
    const std::uint64_t limit =
        host::OptimizeLimitFromText(std::getenv("QUENVARY_OPTIMIZE_LIMIT_MB"), &complaint).value_or(512ull << 20);
    const auto room = host::ReadSystemRoom();
    if (!complaint.empty() || limit == 0 || !room || room->available < host::SafetyFloor(room->total) + 2 * limit) {
        state.SkipWithError("no limit, or the machine cannot spare twice the limit above its reserve");
        return;
    }
    double allocRate = 0, releaseRate = 0, longestGapMs = 0, longestCpuGapMs = 0, peakGrowth = 0, keptAfter = 0;
    std::int64_t passes = 0, runs = 0;
    for (auto _ : state) {
        host::HostMemory memory(limit);
        TimedWindows windows;
        Clock::time_point allocStart{}, releaseStart{}, end{};
        const double residentBefore = ResidentMiB();
        double residentAtRelease = 0;
        Optimizer optimizer(memory, windows,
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
                             {}});
        optimizer.OptimizeMemory();
        peakGrowth = std::max(peakGrowth, residentAtRelease - residentBefore);
        keptAfter = std::max(keptAfter, ResidentMiB() - residentBefore);
        const double megabytes = static_cast<double>(optimizer.lastBlocks()) * Optimizer::kBlockBytes / 1e6;
        allocRate += megabytes / Seconds(releaseStart - allocStart);
        releaseRate += megabytes / Seconds(end - releaseStart);
        longestGapMs = std::max(longestGapMs, std::chrono::duration<double, std::milli>(windows.longestGap).count());
        longestCpuGapMs = std::max(longestCpuGapMs, windows.longestCpuGapMs);
        passes = optimizer.lastPasses();
        ++runs;
    }
    state.counters["limit_MiB"] = static_cast<double>(limit >> 20);
    state.counters["passes"] = static_cast<double>(passes);
    state.counters["alloc_MB_per_s"] = allocRate / static_cast<double>(runs);
    state.counters["release_MB_per_s"] = releaseRate / static_cast<double>(runs);
    state.counters["longest_pump_gap_ms"] = longestGapMs;
    state.counters["longest_pump_gap_cpu_ms"] = longestCpuGapMs;
    // Resident memory of the process: growth while the blocks are held, and what stays afterwards.
    state.counters["rss_held_MiB"] = peakGrowth;
    state.counters["rss_kept_MiB"] = keptAfter;
}
BENCHMARK(BM_OptimizeMemory)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
