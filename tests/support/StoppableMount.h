// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A folder mirrored by bindfs whose daemon can be stopped with SIGSTOP, as a dead network share
// or a suspended AppImage stops answering: a file call under the mount that needs the daemon then
// sleeps in the kernel until the daemon goes on. The daemon is started again and the mount taken
// away when it goes out of scope.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <fstream>
#include <mutex>
#include <spawn.h>
#include <string>
#include <sys/mount.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace quenvary::testing {

class StoppableMount {
public:
    // point must hold no blank (mountinfo writes blanks escaped).
    StoppableMount(const std::string& source, const std::string& point) : point_(point) {
        const char* argv[] = {"bindfs", "-f", source.c_str(), point.c_str(), nullptr};
        if (::posix_spawnp(&daemon_, "bindfs", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
            daemon_ = 0;
            return;
        }
        for (int i = 0; i < 500 && !Mounted(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ~StoppableMount() {
        if (daemon_ <= 0)
            return;
        Continue();
        ::umount2(point_.c_str(), MNT_DETACH);
        ::kill(daemon_, SIGTERM);
        ::waitpid(daemon_, nullptr, 0);
    }
    StoppableMount(const StoppableMount&) = delete;
    StoppableMount& operator=(const StoppableMount&) = delete;

    // Why no such mount can be made on this machine; empty when one can.
    static std::string Missing() {
        if (::access("/dev/fuse", R_OK | W_OK) != 0)
            return "this machine has no /dev/fuse: FUSE mounts cannot be made here";
        return {};
    }

    bool ready() const { return daemon_ > 0 && Mounted(); }
    void Stop() const { ::kill(daemon_, SIGSTOP); }
    void Continue() const { ::kill(daemon_, SIGCONT); }
    pid_t daemon() const { return daemon_; }

private:
    bool Mounted() const {
        std::ifstream table("/proc/self/mountinfo");
        std::string line;
        while (std::getline(table, line))
            if (line.find(" " + point_ + " ") != std::string::npos)
                return true;
        return false;
    }

    std::string point_;
    pid_t daemon_ = 0;
};

// Lets a stopped mount go on after a while, so that code which waits for it without a limit
// shows as a failed test instead of a hung one.
class MountRescue {
public:
    MountRescue(const StoppableMount& mount, std::chrono::milliseconds after)
        : thread_([this, &mount, after] {
              std::unique_lock lock(mutex_);
              if (!ended_.wait_for(lock, after, [&] { return done_; })) {
                  used_ = true;
                  mount.Continue();
              }
          }) {}
    ~MountRescue() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        ended_.notify_all();
        thread_.join();
    }
    MountRescue(const MountRescue&) = delete;
    MountRescue& operator=(const MountRescue&) = delete;

    // The mount had to be let go: something waited for it past the while.
    bool used() const { return used_; }

private:
    std::mutex mutex_;
    std::condition_variable ended_;
    bool done_ = false;
    std::atomic<bool> used_{false};
    std::thread thread_;
};

} // namespace quenvary::testing
