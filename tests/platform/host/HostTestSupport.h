// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "support/TempFolder.h"
// Helpers of the host tests: a scratch folder with awkward characters in its name, and child
// processes started without a shell.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace quenvary::hosttest {

// Sets (or, with nothing, removes) an environment variable for one scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};


// A folder with a blank in its name: paths must survive it.
class ScratchFolder : public testing::TempFolder {
public:
    ScratchFolder() : TempFolder("quenvary host") {}
};

inline std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline void WriteWhole(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

// The "Key:  N kB" figure of a /proc file, read independently of the code under test.
inline std::optional<std::uint64_t> KbFigure(const std::string& path, const std::string& key) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(key + ":", 0) == 0)
            return std::stoull(line.substr(key.size() + 1));
    }
    return std::nullopt;
}

inline std::set<std::uint32_t> ProcNumbers() {
    std::set<std::uint32_t> ids;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (!name.empty() && name.find_first_not_of("0123456789") == std::string::npos)
            ids.insert(static_cast<std::uint32_t>(std::stoul(name)));
    }
    return ids;
}

inline std::optional<std::string> LinkTarget(const std::string& link) {
    std::error_code error;
    const auto target = std::filesystem::read_symlink(link, error);
    if (error)
        return std::nullopt;
    return target.string();
}

// A child process running program with args; killed and reaped when it goes out of scope.
class Child {
public:
    Child(const std::string& program, const std::vector<std::string>& args) {
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        if (::posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
            pid_ = 0;
    }
    ~Child() { Reap(); }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return pid_; }

    // Ends the child and waits for it, so its number is free again.
    void Reap() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            ::waitpid(pid_, &status, 0);
            pid_ = 0;
        }
    }

    // True once the child has replaced itself with its program (its exe link names it).
    bool WaitForExec(const std::string& program) const {
        const std::string link = "/proc/" + std::to_string(pid_) + "/exe";
        for (int i = 0; i < 500; ++i) {
            if (LinkTarget(link) == program)
                return true;
            ::usleep(10000);
        }
        return false;
    }

private:
    pid_t pid_ = 0;
};

} // namespace quenvary::hosttest
