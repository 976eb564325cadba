// SPDX-License-Identifier: GPL-3.0-or-later
// The process list's row build on the host (enumeration, identifiers, thread counts, paths;
// no icons, no widgets) against `ps -e -o pid,rss,nlwp,comm,args` listing the same
// processes, with about 1000 extra sleeping children (QUENVARY_BENCH_CHILDREN sets how many).
// Prints the ratio row build / ps. Started by root with QUENVARY_BENCH_USER=<name>, it starts
// the children as root and then measures both with that user's rights, as an ordinary user
// sees a machine whose processes are mostly root's.
#include "platform/host/HostPlatform.h"
#include "process/ClsSysInfo.h"
#include "process/ProcessList.h"
#include "registry/RegistryAccess.h"

#include "SleepingChildren.h"

#include <benchmark/benchmark.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <grp.h>
#include <map>
#include <pwd.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

// About 1000 sleeping children unless QUENVARY_BENCH_CHILDREN says otherwise (10000 for the
// many-processes run). They end by themselves after five minutes, even if the benchmark is killed.
int ChildCount() {
    const char* text = std::getenv("QUENVARY_BENCH_CHILDREN");
    const int count = text ? std::atoi(text) : 1000;
    return count >= 0 ? count : 1000;
}
constexpr int kChildLifetimeSeconds = 300;

void BM_RowBuild(benchmark::State& state) {
    const std::string registryDir =
        (std::filesystem::temp_directory_path() / ("quenvary-bench-reg-" + std::to_string(::getpid())))
            .string();
    std::filesystem::create_directories(registryDir);
    {
        quenvary::platform::HostPlatform host(registryDir);
        quenvary::registry::RegistryAccess registry(host.registry(), host.dialogs(), host.files(),
                                                    "Quenvary");
        quenvary::process::clsSysInfo sysInfo(host);
        if (!sysInfo.Initialise()) {
            state.SkipWithError("the system-information object did not initialise");
        } else {
            quenvary::process::ProcessList list(host, sysInfo, registry);
            std::size_t rows = 0;
            for (auto _ : state) {
                const auto built = list.RebuildRows();
                rows = built.size();
                benchmark::DoNotOptimize(built.data());
            }
            state.counters["rows"] = static_cast<double>(rows);
        }
    }
    std::filesystem::remove_all(registryDir);
}

void BM_Ps(benchmark::State& state) {
    char ps[] = "ps";
    char e[] = "-e";
    char o[] = "-o";
    char format[] = "pid,rss,nlwp,comm,args";
    char* argv[] = {ps, e, o, format, nullptr};
    std::size_t lines = 0;
    rusage before{};
    ::getrusage(RUSAGE_CHILDREN, &before);
    for (auto _ : state) {
        int out[2];
        if (::pipe(out) != 0) {
            state.SkipWithError("no pipe");
            break;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addclose(&actions, out[1]);
        pid_t pid = 0;
        const int started = ::posix_spawnp(&pid, "ps", &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        if (started != 0) {
            ::close(out[0]);
            state.SkipWithError("ps could not be started");
            break;
        }
        char buffer[65536];
        lines = 0;
        for (;;) {
            const ssize_t n = ::read(out[0], buffer, sizeof buffer);
            if (n > 0) {
                for (ssize_t i = 0; i < n; ++i)
                    lines += buffer[i] == '\n';
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            break;
        }
        ::close(out[0]);
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    state.counters["rows"] = static_cast<double>(lines > 0 ? lines - 1 : 0); // less the header
    // ps's own processor time (user and system) per run: the reference that the machine's load
    // moves least, beside the row build's CPU column.
    rusage after{};
    ::getrusage(RUSAGE_CHILDREN, &after);
    const auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + t.tv_usec / 1e3; };
    const double spent = ms(after.ru_utime) + ms(after.ru_stime) - ms(before.ru_utime) - ms(before.ru_stime);
    state.counters["ps_cpu_ms"] =
        state.iterations() > 0 ? spent / static_cast<double>(state.iterations()) : 0;
}

// Remembers each benchmark's real time per iteration, to print the ratio at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
                times[run.benchmark_name()] = run.GetAdjustedRealTime();
                cpu[run.benchmark_name()] = run.GetAdjustedCPUTime();
                if (const auto it = run.counters.find("ps_cpu_ms"); it != run.counters.end())
                    psCpuMs = it->second.value;
            }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
    std::map<std::string, double> cpu;
    double psCpuMs = 0;
};

} // namespace

BENCHMARK(BM_RowBuild)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Ps)->Unit(benchmark::kMillisecond)->UseRealTime();

// The rights of QUENVARY_BENCH_USER while it lives: real and effective user and group are that
// user's, with no capabilities in effect; root stays the saved user, so the children can be
// ended when it goes.
class OrdinaryUser {
public:
    OrdinaryUser() {
        const char* name = std::getenv("QUENVARY_BENCH_USER");
        if (!name || ::geteuid() != 0)
            return;
        const passwd* user = ::getpwnam(name);
        if (!user || ::setgroups(0, nullptr) != 0 || ::setresgid(user->pw_gid, user->pw_gid, 0) != 0 ||
            ::setresuid(user->pw_uid, user->pw_uid, 0) != 0) {
            std::fprintf(stderr, "cannot take the rights of %s\n", name);
            std::exit(1);
        }
        dropped_ = true;
        std::printf("measuring as %s (uid %u)\n", name, static_cast<unsigned>(::geteuid()));
    }
    ~OrdinaryUser() {
        if (dropped_ && (::setresuid(0, 0, 0) != 0 || ::setresgid(0, 0, 0) != 0))
            std::fprintf(stderr, "cannot return to root; the children end by themselves\n");
    }
    OrdinaryUser(const OrdinaryUser&) = delete;
    OrdinaryUser& operator=(const OrdinaryUser&) = delete;

private:
    bool dropped_ = false;
};

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    quenvary::bench::SleepingChildren children(ChildCount(), kChildLifetimeSeconds);
    std::printf("sleeping children started: %zu\n", children.size());
    const OrdinaryUser rights;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto rows = reporter.times.find("BM_RowBuild/real_time");
    const auto ps = reporter.times.find("BM_Ps/real_time");
    if (rows != reporter.times.end() && ps != reporter.times.end() && ps->second > 0)
        std::printf("ratio row build / ps: %.3f (%.3f ms / %.3f ms)\n", rows->second / ps->second,
                    rows->second, ps->second);
    const auto rowsCpu = reporter.cpu.find("BM_RowBuild/real_time");
    if (rowsCpu != reporter.cpu.end() && reporter.psCpuMs > 0)
        std::printf("processor time row build / ps: %.3f (%.3f ms / %.3f ms)\n",
                    rowsCpu->second / reporter.psCpuMs, rowsCpu->second, reporter.psCpuMs);
    benchmark::Shutdown();
    return 0;
}
