// SPDX-License-Identifier: GPL-3.0-or-later
// The memory every process really holds (proportional, unique, swapped), read through the host's
// reader (all in one batch), against smem -c "pid pss uss swap" reading the same in the same run. Needs smem.
// Before the timing, the two are compared process by process: the differences are printed.
#include "platform/host/HostProcessFigures.h"
#include "platform/host/HostProcesses.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

// Main runs Compare once and then the two registered benchmarks. RunSmem collects smem's output
// through a pipe, and ReadAll lists the process identifiers and passes them to the figures reader
// in one call. Compare joins the two results by pid, while the benchmarks time the same two
// helpers separately. The readings are taken one after the other, so a process whose memory
// changes in between can differ without either reading being wrong.
extern char** environ;

namespace {

using quenvary::platform::FigureRead;
using quenvary::platform::MemoryFigures;
using quenvary::platform::host::HostProcesses;
using quenvary::platform::host::HostProcessFigures;

// smem's whole output, started without a shell; empty when it cannot be run.
std::string RunSmem() {
    int fds[2];
    if (::pipe(fds) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child the pipe's write end becomes standard output; the read end is closed there
    // because only the parent reads.
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    // -H leaves out the header line, whose words would stop the number parsing in Compare at the
    // first row.
    char* argv[] = {const_cast<char*>("smem"), const_cast<char*>("-H"), const_cast<char*>("-c"),
                    const_cast<char*>("pid pss uss swap"), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "smem", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    std::string out;
    char buffer[65536];
    // The pipe is drained before waitpid: a child with more output than the pipe holds blocks
    // until someone reads, so waiting first could hang both. End of file comes only when no write
    // end is open, which is why the parent closes its own copy beforehand.
    for (ssize_t n; spawned == 0 && (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        out.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    // After a failed spawn there is no child to wait for, and the test stops at its first part.
    // Output of a run that was killed or exited with a non-zero status is dropped, so callers
    // never compare a partial list.
    if (spawned != 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};
    return out;
}

// Every process's figures through the reader; the readable ones by identifier, in kB.
std::map<std::uint32_t, MemoryFigures> ReadAll(HostProcessFigures& figures,
                                               std::size_t* unreadable = nullptr) {
    std::map<std::uint32_t, MemoryFigures> read;
    // If the processes cannot be listed, the empty list gives an empty map.
    const auto pids = HostProcesses::ListProcessIds().value_or(std::vector<std::uint32_t>{});
    const auto memories = figures.ReadProcessMemories(pids);
    // Answers are matched to processes by position: memories[at] belongs to pids[at].
    for (std::size_t at = 0; at < pids.size(); ++at) {
        if (memories[at].read == FigureRead::Read)
            read[pids[at]] = memories[at].figures;
        else if (unreadable)
            ++*unreadable;
    }
    return read;
}

// Smem's rows drive the loop, so a process that only the reader saw shows up in the read total but
// not among the compared ones. When smem gives nothing, the comparison ends here and the
// benchmarks still run.
void Compare() {
    HostProcessFigures figures;
    const std::string smem = RunSmem();
    std::size_t unreadable = 0;
    const auto ours = ReadAll(figures, &unreadable);
    if (smem.empty()) {
        std::printf("smem could not be run: install it (Debian package smem)\n");
        return;
    }
    std::istringstream lines(smem);
    std::size_t compared = 0, equal = 0, onlySmem = 0;
    std::uint64_t largest = 0;
    // Reading stops at the end of the text or at the first row that is not four numbers.
    for (std::uint64_t pid, pss, uss, swap; lines >> pid >> pss >> uss >> swap;) {
        const auto it = ours.find(static_cast<std::uint32_t>(pid));
        if (it == ours.end()) {
            ++onlySmem;
            continue;
        }
        ++compared;
        const MemoryFigures& f = it->second;
        // The values are unsigned, so the smaller is taken from the larger to avoid wrapping below
        // zero. The reader's bytes are first cut to whole kB: 5242880 becomes 5120, and against
        // 5118 from smem the difference is 2.
        const std::uint64_t d[] = {f.pss / 1024 > pss ? f.pss / 1024 - pss : pss - f.pss / 1024,
                                   f.uss / 1024 > uss ? f.uss / 1024 - uss : uss - f.uss / 1024,
                                   f.swap / 1024 > swap ? f.swap / 1024 - swap : swap - f.swap / 1024};
        const std::uint64_t worst = std::max({d[0], d[1], d[2]});
        equal += worst == 0;
        // A row is printed only when it beats the largest difference so far: worst values of 3, 2
        // and 7 print the first and the third.
        if (worst > largest) {
            largest = worst;
            std::printf("pid %llu: smem pss %llu uss %llu swap %llu kB, ours %llu %llu %llu kB\n",
                        static_cast<unsigned long long>(pid), static_cast<unsigned long long>(pss),
                        static_cast<unsigned long long>(uss), static_cast<unsigned long long>(swap),
                        static_cast<unsigned long long>(f.pss / 1024),
                        static_cast<unsigned long long>(f.uss / 1024),
                        static_cast<unsigned long long>(f.swap / 1024));
        }
    }
    std::printf(
        "compared %zu processes: %zu equal to the kB, largest difference %llu kB; %zu only in smem's list, "
        "%zu read by us, %zu not readable to us\n",
        compared, equal, static_cast<unsigned long long>(largest), onlySmem, ours.size(), unreadable);
}

void BM_ReadAllProcesses(benchmark::State& state) {
    // One reader serves all iterations, so its construction is not timed; the counter keeps the
    // process count of the last iteration.
    HostProcessFigures figures;
    std::size_t processes = 0;
    for (auto _ : state) {
        const auto read = ReadAll(figures);
        processes = read.size();
        benchmark::DoNotOptimize(read);
    }
    state.counters["processes_read"] = static_cast<double>(processes);
}
BENCHMARK(BM_ReadAllProcesses)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Smem(benchmark::State& state) {
    for (auto _ : state) {
        const std::string out = RunSmem();
        if (out.empty()) {
            state.SkipWithError("needs smem (Debian package smem)");
            return;
        }
        benchmark::DoNotOptimize(out);
    }
}
// Smem works in a child process, whose processor time is not counted as this thread's, so the
// elapsed time is what gets reported.
BENCHMARK(BM_Smem)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    Compare();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
