// Ending groups of real processes on the Linux host.
#include "process/ProcessTermination.h"

#include "platform/host/HostPlatform.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace quenvary::process;

namespace {

// A child running program; with ignoreTerm it ignores SIGTERM from the start. Killed and
// reaped when it goes out of scope.
class Child {
public:
    Child(const std::string& program, bool ignoreTerm) {
        pid_ = ::fork();
        if (pid_ == 0) {
            if (ignoreTerm)
                ::signal(SIGTERM, SIG_IGN);
            char* const argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("300"), nullptr};
            ::execv(program.c_str(), argv);
            ::_exit(127);
        }
    }
    ~Child() {
        if (pid_ > 0 && !reaped_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return pid_; }

    bool WaitForExec(const std::string& program) const {
        const std::string link = "/proc/" + std::to_string(pid_) + "/exe";
        for (int i = 0; i < 500; ++i) {
            std::error_code error;
            if (std::filesystem::read_symlink(link, error).string() == program)
                return true;
            ::usleep(10000);
        }
        return false;
    }

    // The signal that ended the child, 0 while it runs, -1 when it ended otherwise.
    int EndedBy() {
        if (reaped_)
            return signal_;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) != pid_)
            return 0;
        reaped_ = true;
        signal_ = WIFSIGNALED(status) ? WTERMSIG(status) : -1;
        return signal_;
    }

private:
    pid_t pid_ = -1;
    bool reaped_ = false;
    int signal_ = 0;
};

struct Group {
    quenvary::testing::TempFolder folder{"quenvary-terminate"};
    quenvary::testing::TempFolder registry{"quenvary-terminate-reg"};
    // Names of this test run only, so nobody else's processes share them.
    const std::string name = "qvhost" + std::to_string(::getpid());
    const std::string program = folder / name;
    const std::string suffixed = folder / ("svc" + name);
    std::vector<std::unique_ptr<Child>> copies;
    std::unique_ptr<Child> stubborn;
    std::unique_ptr<Child> other;

    Group() {
        std::filesystem::copy_file("/bin/sleep", program);
        std::filesystem::copy_file("/bin/sleep", suffixed);
        for (int i = 0; i < 3; ++i)
            copies.push_back(std::make_unique<Child>(program, false));
        stubborn = std::make_unique<Child>(program, true);
        other = std::make_unique<Child>(suffixed, false);
    }

    bool Started() const {
        for (const auto& c : copies)
            if (!c->WaitForExec(program))
                return false;
        return stubborn->WaitForExec(program) && other->WaitForExec(suffixed);
    }
};

} // namespace

TEST(HostTermination, EndsTheWholeGroupOfANameAndNothingElse) {
    const struct {
        const char* means;
        bool (*run)(ProcessTermination&, const std::string&);
    } cases[] = {
        {"snapshot", [](ProcessTermination& t, const std::string& n) { return t.TerminateBySnapshotName(n); }},
        {"search", [](ProcessTermination& t, const std::string& n) { return t.TerminateAllNamed(n); }},
    };
    for (const auto& c : cases) {
        Group group;
        ASSERT_TRUE(group.Started()) << c.means;
        quenvary::platform::HostPlatform host(group.registry.str());
        ProcessTermination termination(host, {});

        EXPECT_TRUE(c.run(termination, group.name)) << c.means;

        // Asked to end, the copies ended on SIGTERM; the one ignoring it was forced.
        for (const auto& copy : group.copies)
            EXPECT_EQ(copy->EndedBy(), SIGTERM) << c.means;
        EXPECT_EQ(group.stubborn->EndedBy(), SIGKILL) << c.means;
        EXPECT_EQ(group.other->EndedBy(), 0) << c.means << ": the suffix-named process was touched";
    }
}

TEST(HostTermination, NamesCompareExactlyOnTheHost) {
    Group group;
    ASSERT_TRUE(group.Started());
    quenvary::platform::HostPlatform host(group.registry.str());
    ProcessTermination termination(host, {});
    std::string upper = group.name;
    upper[0] = 'Q';

    EXPECT_FALSE(termination.TerminateBySnapshotName(upper));
    EXPECT_TRUE(termination.TerminateAllNamed(upper));
    EXPECT_EQ(termination.FindProcessIdByName(upper), 0u);
    EXPECT_EQ(termination.FindProcessIdByName(group.name.substr(1)), 0u);
    EXPECT_EQ(group.copies[0]->EndedBy(), 0);
    EXPECT_EQ(group.other->EndedBy(), 0);
}

TEST(HostTermination, ByIdEndsOnlyAProcessThatStillHasTheRowsName) {
    Group group;
    ASSERT_TRUE(group.Started());
    quenvary::platform::HostPlatform host(group.registry.str());
    ProcessTermination termination(host, {});
    const auto id = static_cast<std::uint32_t>(group.copies[0]->pid());

    // The row named another program: its identifier now belongs to this one.
    EXPECT_FALSE(termination.TerminateById(id, "svc" + group.name));
    EXPECT_EQ(group.copies[0]->EndedBy(), 0);

    EXPECT_TRUE(termination.TerminateById(id, group.name));
    EXPECT_EQ(group.copies[0]->EndedBy(), SIGTERM);
    EXPECT_EQ(group.copies[1]->EndedBy(), 0);
}

TEST(HostTermination, AHandleNeverEndsAProcessThatTookItsNumberLater) {
    quenvary::testing::TempFolder registry{"quenvary-terminate-reg"};
    quenvary::platform::HostPlatform host(registry.str());
    auto& processes = host.processes();
    const std::string sleep = std::filesystem::canonical("/bin/sleep").string();
    Child first(sleep, false);
    ASSERT_TRUE(first.WaitForExec(sleep));
    const auto handle = processes.OpenProcess(quenvary::platform::PROCESS_TERMINATE, false,
                                              static_cast<std::uint32_t>(first.pid()));
    ASSERT_NE(handle, 0u);
    ::kill(first.pid(), SIGKILL);
    while (first.EndedBy() == 0)
        ::usleep(10000);
    Child next(sleep, false); // may or may not get the same number; either way it is not the handle's
    ASSERT_TRUE(next.WaitForExec(sleep));

    // The process is gone and reaped; whatever runs under its number now is not touched.
    EXPECT_FALSE(processes.TerminateProcess(handle, 0));
    processes.CloseHandle(handle);
    EXPECT_EQ(next.EndedBy(), 0);
}
