// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A memory control group of a test's own (cgroup v1's memory controller, else cgroup v2 where the
// group the test runs in hands the memory controller down) below the one the test runs in,
// removed again at the end, so a test can press on memory without touching the other programs of
// the machine.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

namespace quenvary::testing {

inline std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline bool WriteText(const std::string& path, const std::string& text) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return written;
}

// Empty when the machine gives no such group to make.
class MemoryGroup {
public:
    explicit MemoryGroup(std::uint64_t limit) {
        std::istringstream lines(ReadText("/proc/self/cgroup"));
        std::string line, unified;
        while (std::getline(lines, line)) {
            if (line.rfind("0::", 0) == 0)
                unified = "/sys/fs/cgroup" + line.substr(3);
            const std::size_t at = line.find(":memory:");
            if (at == std::string::npos)
                continue;
            std::string parent = "/sys/fs/cgroup/memory" + line.substr(at + 8);
            if (::access((parent + "/memory.limit_in_bytes").c_str(), F_OK) != 0)
                parent = "/sys/fs/cgroup/memory"; // the group's folder mounted as the root
            Make(parent, "memory.limit_in_bytes", limit);
            // Swap would only move the hog out of the way; the group has none.
            if (ready())
                WriteText(dir_ + "/memory.swappiness", "0");
            return;
        }
        if (!unified.empty() &&
            ReadText(unified + "/cgroup.subtree_control").find("memory") != std::string::npos) {
            v1_ = false;
            Make(unified, "memory.max", limit);
            if (ready())
                WriteText(dir_ + "/memory.swap.max", "0");
        }
    }
    ~MemoryGroup() { Remove(); }
    MemoryGroup(const MemoryGroup&) = delete;
    MemoryGroup& operator=(const MemoryGroup&) = delete;

    bool ready() const { return !dir_.empty(); }
    // Moves the calling process into the group; for a child just forked.
    bool Join() const { return WriteText(dir_ + "/cgroup.procs", std::to_string(::getpid())); }
    std::string Read(const char* file) const { return ReadText(dir_ + "/" + file); }
    bool v1() const { return v1_; }
    // The group's page cache (v1 total_cache, v2 file of memory.stat), in bytes.
    std::uint64_t PageCache() const {
        std::istringstream stat(Read("memory.stat"));
        const std::string wanted = v1_ ? "total_cache" : "file";
        std::string key;
        std::uint64_t value = 0;
        while (stat >> key >> value)
            if (key == wanted)
                return value;
        return 0;
    }

private:
    void Make(const std::string& parent, const char* limitFile, std::uint64_t limit) {
        const std::string dir = parent + "/quenvary-test-group-" + std::to_string(::getpid());
        if (::mkdir(dir.c_str(), 0755) != 0)
            return;
        dir_ = dir;
        if (!WriteText(dir_ + "/" + limitFile, std::to_string(limit)))
            Remove();
    }
    void Remove() {
        if (!dir_.empty())
            ::rmdir(dir_.c_str());
        dir_.clear();
    }
    std::string dir_;
    bool v1_ = true;
};

} // namespace quenvary::testing
