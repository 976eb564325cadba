// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Sleeping child processes for the benchmarks that need a long process list: `sleep` started
// without a shell, in a process group of their own, all killed and reaped when the object goes,
// however the benchmark ends short of being killed itself (then they end by themselves).
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern "C" char** environ;

namespace quenvary::bench {

class SleepingChildren {
public:
    SleepingChildren(int count, int lifetimeSeconds) {
        // The benchmark's own limit on processes goes up as far as the system lets it; nothing
        // outside this process changes.
        rlimit limit{};
        if (::getrlimit(RLIMIT_NPROC, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
            limit.rlim_cur = limit.rlim_max;
            ::setrlimit(RLIMIT_NPROC, &limit);
        }
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
        char program[] = "sleep";
        char lifetime[16];
        std::snprintf(lifetime, sizeof lifetime, "%d", lifetimeSeconds);
        char* argv[] = {program, lifetime, nullptr};
        for (int i = 0; i < count; ++i) {
            posix_spawnattr_setpgroup(&attr, group_);
            pid_t pid = 0;
            if (::posix_spawnp(&pid, "sleep", nullptr, &attr, argv, environ) != 0)
                break; // the system's limit: measure with what started
            if (group_ == 0)
                group_ = pid;
            pids_.push_back(pid);
        }
        posix_spawnattr_destroy(&attr);
    }
    ~SleepingChildren() {
        if (group_ != 0)
            ::kill(-group_, SIGKILL);
        for (pid_t pid : pids_) {
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }
    }
    SleepingChildren(const SleepingChildren&) = delete;
    SleepingChildren& operator=(const SleepingChildren&) = delete;
    std::size_t size() const { return pids_.size(); }

private:
    pid_t group_ = 0;
    std::vector<pid_t> pids_;
};

} // namespace quenvary::bench
