// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A control group made for a test, named as systemd names a unit, with real sleeping processes
// moved into it; removed with them after the test.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace quenvary::test {

// Where a hierarchy that carries systemd's units is mounted: the unified one (cgroup2), or the
// older one named "systemd".
inline std::optional<std::string> HierarchyMount(bool unified) {
    std::ifstream in("/proc/self/mountinfo");
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string id, parent, device, root, point, options, field;
        fields >> id >> parent >> device >> root >> point >> options;
        while (fields >> field && field != "-") {
        }
        std::string type, source, superOptions;
        fields >> type >> source >> superOptions;
        if (unified
                ? type == "cgroup2"
                : type == "cgroup" && ("," + superOptions + ",").find(",name=systemd,") != std::string::npos)
            return point;
    }
    return std::nullopt;
}

// A group made for the test and removed after it, with sleeping children moved into it.
class ScopeWithChildren {
public:
    ScopeWithChildren(const std::string& mount, const std::string& scope, int children = 3)
        : folder_(mount + "/" + scope) {
        if (::mkdir(folder_.c_str(), 0755) != 0)
            return;
        made_ = true;
        for (int i = 0; i < children; ++i) {
            const pid_t pid = ::fork();
            if (pid == 0) {
                for (;;)
                    ::pause();
            }
            children_.push_back(pid);
            std::ofstream procs(folder_ + "/cgroup.procs");
            procs << pid << std::flush;
            moved_ = moved_ && procs.good();
        }
    }
    ~ScopeWithChildren() {
        for (const pid_t pid : children_) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        if (made_)
            ::rmdir(folder_.c_str());
    }
    ScopeWithChildren(const ScopeWithChildren&) = delete;
    ScopeWithChildren& operator=(const ScopeWithChildren&) = delete;
    bool ready() const { return made_ && moved_; }
    const std::vector<pid_t>& children() const { return children_; }

private:
    std::string folder_;
    bool made_ = false;
    bool moved_ = true;
    std::vector<pid_t> children_;
};

// Runs check(group) once in each hierarchy that carries systemd's units and lets this process
// make a group there, with the group named scope made and children moved into it. Gives how many
// hierarchies it ran in.
template <class Check> int InEachScopeHierarchy(const std::string& scope, int children, Check check) {
    int ran = 0;
    for (const bool unified : {true, false}) {
        SCOPED_TRACE(unified ? "unified hierarchy" : "name=systemd hierarchy");
        const auto mount = HierarchyMount(unified);
        if (!mount)
            continue;
        ScopeWithChildren group(*mount, scope, children);
        if (!group.ready())
            continue; // a hierarchy this process may not change (a container's, read-only)
        ++ran;
        check(group);
    }
    return ran;
}

} // namespace quenvary::test
