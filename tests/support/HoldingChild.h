// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A child process that holds a known amount of memory of its own: a yardstick for the memory
// figures read of real processes.
#include <csignal>
#include <cstddef>
#include <cstring>
#include <sys/mman.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quenvary::test {

// A child that holds bytes of memory no other process maps, every page written (none of them
// the shared zero page), until it is killed.
class HoldingChild {
public:
    explicit HoldingChild(std::size_t bytes) {
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(fds[0]);
            void* block = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (block != MAP_FAILED)
                std::memset(block, 0x5a, bytes);
            const char ready = block != MAP_FAILED ? 'y' : 'n';
            (void)!::write(fds[1], &ready, 1);
            for (;;)
                ::pause();
        }
        ::close(fds[1]);
        char ready = 0;
        ready_ = pid_ > 0 && ::read(fds[0], &ready, 1) == 1 && ready == 'y';
        ::close(fds[0]);
    }
    ~HoldingChild() { End(); }
    HoldingChild(const HoldingChild&) = delete;
    HoldingChild& operator=(const HoldingChild&) = delete;
    void End() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1; // its identifier may pass to another process now
        }
    }
    pid_t pid() const { return pid_; }
    bool ready() const { return ready_; }

private:
    pid_t pid_ = -1;
    bool ready_ = false;
};

} // namespace quenvary::test
