// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A registry_writer process seen from outside, shared by the store's process tests and the soak:
// its acknowledged writes arrive through a pipe, and every one of them can be read back.
#include "platform/store/SqliteRegistry.h"

#include <cerrno>
#include <stdexcept>
#include <string>
#include <vector>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace quenvary::testing {

inline const std::string kWriterKey = "SOFTWARE\\Quenvary Test";

class WriterProcess {
public:
    // Starts `program` (the registry_writer) on the store in `folder`; count 0 writes until killed.
    WriterProcess(const std::string& program, const std::string& folder, const std::string& prefix,
                  long count)
        : prefix_(prefix) {
        int fds[2];
        if (::pipe(fds) != 0)
            throw std::runtime_error("pipe failed");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addclose(&actions, fds[1]);
        const std::string countText = std::to_string(count);
        std::vector<char*> argv = {const_cast<char*>(program.c_str()), const_cast<char*>(folder.c_str()),
                                   const_cast<char*>(prefix.c_str()), const_cast<char*>(countText.c_str()),
                                   nullptr};
        const int rc = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        readFd_ = fds[0];
        if (rc != 0) {
            pid_ = -1;
            throw std::runtime_error("cannot start " + program);
        }
    }
    ~WriterProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (readFd_ >= 0)
            ::close(readFd_);
    }
    WriterProcess(const WriterProcess&) = delete;
    WriterProcess& operator=(const WriterProcess&) = delete;

    // Reads acknowledgements until at least `count` have come, or the writer's end closes.
    void ReadAcknowledged(std::size_t count) {
        while (acknowledged_.size() < count && ReadSome()) {
        }
    }
    void ReadToEnd() {
        while (ReadSome()) {
        }
    }

    void Kill() { ::kill(pid_, SIGKILL); }

    // The wait status of the ended process.
    int Wait() {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return status;
    }

    const std::vector<long>& acknowledged() const { return acknowledged_; }
    const std::string& prefix() const { return prefix_; }

private:
    bool ReadSome() {
        char buffer[4096];
        ssize_t n;
        do {
            n = ::read(readFd_, buffer, sizeof buffer);
        } while (n < 0 && errno == EINTR);
        if (n <= 0)
            return false;
        pending_.append(buffer, static_cast<std::size_t>(n));
        std::size_t end;
        while ((end = pending_.find('\n')) != std::string::npos) {
            acknowledged_.push_back(std::stol(pending_.substr(0, end)));
            pending_.erase(0, end + 1);
        }
        return true;
    }

    std::string prefix_;
    pid_t pid_ = -1;
    int readFd_ = -1;
    std::string pending_;
    std::vector<long> acknowledged_;
};

// Every acknowledged value of the writer, read back; the names of those missing or wrong.
inline std::vector<std::string> MissingValues(platform::SqliteRegistry& store, const WriterProcess& writer) {
    using namespace platform;
    std::vector<std::string> missing;
    HKEY key = 0;
    if (store.RegOpenKeyEx(HKEY_LOCAL_MACHINE, kWriterKey, KEY_READ, key) != ERROR_SUCCESS)
        return {"the key itself"};
    for (long i : writer.acknowledged()) {
        const std::string name = writer.prefix() + std::to_string(i);
        const std::string expected = "value " + std::to_string(i) + " of " + writer.prefix();
        std::uint32_t type = 0, size = 0;
        std::vector<std::uint8_t> data;
        if (store.RegQueryValueEx(key, name, type, data, 1024, size) != ERROR_SUCCESS || type != REG_SZ ||
            std::string(data.begin(), data.end()) != expected)
            missing.push_back(name);
    }
    store.RegCloseKey(key);
    return missing;
}

} // namespace quenvary::testing
