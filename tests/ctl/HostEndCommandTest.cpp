// SPDX-License-Identifier: GPL-3.0-or-later
// `end` on the Linux host: real processes of a name of this test's own are listed and ended.
#include "ctl/EndCommand.h"

#include "platform/host/HostPlatform.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <pwd.h>
#include <set>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace quenvary::ctl {
namespace {

// Gives an empty string when the link can't be read, for example once the process is gone; the
// error_code overload keeps that from throwing.
std::string ExeOf(pid_t pid) {
    std::error_code error;
    return std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error).string();
}

// A copy of sleep running in the background until ended; killed and reaped at the end.
class Sleeper {
public:
    explicit Sleeper(const std::string& program) {
        pid_ = ::fork();
        // Only the child enters here, and it never returns into the test: either exec replaces it
        // or it leaves with 127.
        if (pid_ == 0) {
            ::execl(program.c_str(), program.c_str(), "300", static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    ~Sleeper() {
        // A process already reaped by EndedBy is not signalled, because its PID may by then belong
        // to another process.
        if (status_ < 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    Sleeper(const Sleeper&) = delete;
    Sleeper& operator=(const Sleeper&) = delete;

    pid_t pid() const { return pid_; }
    bool Started(const std::string& program) const {
        // Between fork and exec the child's link still names the test program, so the PID alone
        // doesn't show that the copy runs. Polls 500 times, 10 ms apart, for about 5 seconds.
        for (int i = 0; i < 500; ++i, ::usleep(10000))
            if (ExeOf(pid_) == program)
                return true;
        return false;
    }
    // The signal that ended it, 0 while it runs.
    int EndedBy() {
        // A child can be reaped only once, so the first result is kept and later calls return it.
        if (status_ < 0) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) != pid_)
                return 0;
            // 256 stands for a process that exited by itself; no signal has that number, so a
            // failed exec (127) can't pass for SIGTERM.
            status_ = WIFSIGNALED(status) ? WTERMSIG(status) : 256;
        }
        return status_;
    }

private:
    pid_t pid_ = -1;
    int status_ = -1;
};

TEST(EndCommandOnHost, ListsAndEndsEveryCopyOfAProgramThenFindsNoneLeft) {
    quenvary::testing::TempFolder folder("quenvary-ctl-end");
    quenvary::testing::TempFolder registry("quenvary-ctl-end-reg");
    // The PID keeps runs side by side apart, so ending by name reaches only this run's two copies.
    const std::string name = "qvend" + std::to_string(::getpid());
    const std::string program = folder / name;
    std::filesystem::copy_file("/bin/sleep", program);
    Sleeper first(program);
    Sleeper second(program);
    ASSERT_TRUE(first.Started(program));
    ASSERT_TRUE(second.Started(program));
    platform::HostPlatform host(registry.str());
    const passwd* me = ::getpwuid(::geteuid());
    ASSERT_NE(me, nullptr);

    std::ostringstream out, err;
    std::istringstream in;
    CtlIo io{out, err, in};
    EXPECT_EQ(RunEnd({name, "--yes"}, host, io), kExitOk) << err.str();

    // EndedBy doesn't wait, so both must be gone when RunEnd returns. It also reaps them;
    // unreaped, they would stay in /proc as zombies during the second RunEnd.
    EXPECT_EQ(first.EndedBy(), SIGTERM);
    EXPECT_EQ(second.EndedBy(), SIGTERM);
    std::istringstream lines(out.str());
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "2 processes named " + name + ":");
    std::getline(lines, line);
    EXPECT_NE(line.find("PID"), std::string::npos);
    // A set, as the rows may come in either order; a PID listed twice would leave one entry and
    // fail the comparison.
    std::set<std::string> shownPids;
    for (int row = 0; row < 2; ++row) {
        ASSERT_TRUE(std::getline(lines, line));
        std::istringstream fields(line);
        std::string pid, user, path;
        fields >> pid >> user >> path;
        shownPids.insert(pid);
        EXPECT_EQ(user, me->pw_name) << line;
        EXPECT_EQ(path, program) << line;
    }
    EXPECT_EQ(shownPids, (std::set<std::string>{std::to_string(first.pid()), std::to_string(second.pid())}));
    std::getline(lines, line);
    EXPECT_EQ(line, "Ended 2 processes named " + name + ".");
    EXPECT_TRUE(err.str().empty()) << err.str();

    // Ended and reaped: nothing of the name runs any more.
    std::ostringstream againOut, againErr;
    CtlIo again{againOut, againErr, in};
    EXPECT_EQ(RunEnd({name, "--yes"}, host, again), kExitUsage);
    EXPECT_EQ(againErr.str(), "quenvaryctl: no process named " + name + " is running\n");
}

} // namespace
} // namespace quenvary::ctl
