// SPDX-License-Identifier: GPL-3.0-or-later
// Ending groups of real processes on the Linux host.
#include "process/ProcessTermination.h"

#include "platform/host/HostPlatform.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <memory>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace quenvary::process;
using quenvary::platform::EndRequest;
using quenvary::platform::EndResult;

namespace {

constexpr uid_t kNobody = 65534;

// Drops every right of root for good, as an ordinary user runs the program.
bool BecomeNobody() {
    return ::setgroups(0, nullptr) == 0 && ::setresgid(kNobody, kNobody, kNobody) == 0 &&
           ::setresuid(kNobody, kNobody, kNobody) == 0;
}

std::string ExeOf(pid_t pid) {
    std::error_code error;
    return std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error).string();
}

// The state letter of /proc/<pid>/stat ('Z' for a zombie); 0 when the process is gone.
char StateOf(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() ? stat[close + 2] : 0;
}

// Every live process (not a zombie) that runs program.
std::vector<pid_t> Running(const std::string& program) {
    std::vector<pid_t> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") == std::string::npos && ExeOf(std::stoi(name)) == program)
            found.push_back(std::stoi(name));
    }
    return found;
}

// A child in a process group of its own running program with args; with ignoreTerm it
// ignores SIGTERM from the start, with asNobody it runs as that user. The group is killed
// and the child reaped when it goes out of scope.
class Child {
public:
    Child(const std::string& program, std::vector<std::string> args = {"300"}, bool ignoreTerm = false,
          bool asNobody = false) {
        args.insert(args.begin(), program);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setpgid(0, 0);
            if (ignoreTerm)
                ::signal(SIGTERM, SIG_IGN);
            if (asNobody && !BecomeNobody())
                ::_exit(126);
            std::vector<char*> argv;
            for (std::string& arg : args)
                argv.push_back(arg.data());
            argv.push_back(nullptr);
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
        ::setpgid(pid_, pid_);
    }
    ~Child() {
        ::kill(-pid_, SIGKILL);
        if (!reaped_)
            ::waitpid(pid_, nullptr, 0);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return pid_; }

    bool WaitForExec(const std::string& program) const {
        for (int i = 0; i < 500; ++i) {
            if (ExeOf(pid_) == program)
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

// Copies of programs under names of this test run only, so nobody else's processes share them.
struct Programs {
    quenvary::testing::TempFolder folder{"quenvary-terminate"};
    quenvary::testing::TempFolder registry{"quenvary-terminate-reg"};
    const std::string name = "qvhost" + std::to_string(::getpid());
    const std::string program = folder / name;            // a copy of sleep
    const std::string suffixed = folder / ("svc" + name); // a copy of sleep whose name ends like it
    const std::string shell = folder / ("qvsh" + std::to_string(::getpid()));
    quenvary::platform::HostPlatform host{registry.str()};

    Programs() {
        std::filesystem::copy_file("/bin/sleep", program);
        std::filesystem::copy_file("/bin/sleep", suffixed);
        std::filesystem::copy_file(std::filesystem::canonical("/bin/sh"), shell);
        // Readable and runnable by an ordinary user too.
        std::filesystem::permissions(
            folder.path(), std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                               std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                               std::filesystem::perms::others_exec);
    }
};

// Orphans of the test's children come back to the test, so none outlives it as a zombie.
struct Subreaper {
    Subreaper() { ::prctl(PR_SET_CHILD_SUBREAPER, 1); }
    ~Subreaper() {
        while (::waitpid(-1, nullptr, WNOHANG) > 0) {
        }
        ::prctl(PR_SET_CHILD_SUBREAPER, 0);
    }
};

} // namespace

TEST(HostTermination, EndsTheWholeGroupOfANameAndNothingElse) {
    Programs p;
    std::vector<std::unique_ptr<Child>> copies;
    for (int i = 0; i < 3; ++i)
        copies.push_back(std::make_unique<Child>(p.program));
    Child stubborn(p.program, {"300"}, true);
    Child other(p.suffixed);
    for (const auto& c : copies)
        ASSERT_TRUE(c->WaitForExec(p.program));
    ASSERT_TRUE(stubborn.WaitForExec(p.program));
    ASSERT_TRUE(other.WaitForExec(p.suffixed));
    ProcessTermination termination(p.host, p.host.dialogs(), {});

    // Names compare exactly on the host: neither another case nor a part of the name matches.
    std::string upper = p.name;
    upper[0] = 'Q';
    for (const std::string& wrong : {upper, p.name.substr(1), p.name + " "})
        EXPECT_EQ(termination.EndProcessesNamed(wrong).processes, 0) << wrong;
    EXPECT_EQ(copies[0]->EndedBy(), 0);

    const TerminationReport report = termination.EndProcessesNamed(p.name);

    EXPECT_EQ(report.processes, 4);
    EXPECT_EQ(report.Message(), "");
    // Asked to end, the copies ended on SIGTERM; the one ignoring it was forced.
    for (const auto& copy : copies)
        EXPECT_EQ(copy->EndedBy(), SIGTERM);
    EXPECT_EQ(stubborn.EndedBy(), SIGKILL);
    EXPECT_EQ(other.EndedBy(), 0) << "the suffix-named process was touched";
}

TEST(HostTermination, CopiesThatStartOrEndDuringTheRunAreEndedWithoutComplaint) {
    Subreaper reaper;
    Programs p;
    const std::string started = p.folder / "started";
    const std::string ready = p.folder / "ready";
    // On SIGTERM it starts a new copy of itself, then ends.
    Child respawning(p.shell,
                     {"-c",
                      "trap 'echo > \"$1\"; \"$0\" -c \"sleep 300 & wait\" & exit 0' TERM; echo > \"$2\"; "
                      "sleep 300 & wait",
                      p.shell, started, ready});
    // It ends by itself, before or while the run goes on.
    Child brief(p.shell, {"-c", "sleep 0.2; exit 0"});
    // It keeps the run waiting for the whole grace time.
    Child stubborn(p.shell, {"-c", "sleep 300 & wait"}, true);
    ASSERT_TRUE(stubborn.WaitForExec(p.shell));
    for (int i = 0; i < 500 && !std::filesystem::exists(ready); ++i)
        ::usleep(10000);
    ASSERT_TRUE(std::filesystem::exists(ready)) << "the shell never set its trap";
    ProcessTermination termination(p.host, p.host.dialogs(), {});

    const TerminationReport report = termination.EndProcessesNamed(std::filesystem::path(p.shell).filename());

    EXPECT_TRUE(std::filesystem::exists(started)) << "no copy was started during the run";
    EXPECT_GE(report.processes, 3); // the respawning one, the stubborn one and its new copy
    EXPECT_EQ(report.Message(), "");
    EXPECT_EQ(respawning.EndedBy(), -1); // it ended by its own exit, from its SIGTERM trap
    EXPECT_EQ(stubborn.EndedBy(), SIGKILL);
    EXPECT_NE(brief.EndedBy(), 0);
    EXPECT_EQ(Running(p.shell), std::vector<pid_t>{}) << "a copy of the name outlived the run";
}

TEST(HostTermination, AHandleNeverSignalsAProcessThatIsNoLongerTheOneChosen) {
    Subreaper reaper;
    Programs p;
    auto& processes = p.host.processes();
    std::unique_ptr<Child> next;
    const struct {
        const char* what;
        // Turns the child that handle was opened on into something else; returns the process
        // that must not be touched.
        std::function<pid_t(Child&)> change;
        EndResult expected;
    } cases[] = {
        {"its number passed to a new process",
         [&](Child& chosen) {
             ::kill(chosen.pid(), SIGKILL);
             while (chosen.EndedBy() == 0)
                 ::usleep(10000);
             next = std::make_unique<Child>(p.program); // may or may not get the same number
             EXPECT_TRUE(next->WaitForExec(p.program));
             return next->pid();
         },
         EndResult::AlreadyEnded},
        {"it ended and is not yet reaped",
         [&](Child& chosen) {
             ::kill(chosen.pid(), SIGKILL);
             while (ExeOf(chosen.pid()) == p.shell)
                 ::usleep(10000);
             return pid_t{0};
         },
         EndResult::AlreadyEnded},
        {"it replaced its program",
         [&](Child& chosen) {
             // The shell waits for its signal, then runs the other program in its place.
             ::kill(chosen.pid(), SIGUSR1);
             EXPECT_TRUE(chosen.WaitForExec(p.suffixed));
             return chosen.pid();
         },
         EndResult::NotTheSameProcess},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string ready = p.folder / "ready";
        std::filesystem::remove(ready);
        Child chosen(p.shell,
                     {"-c", "trap 'exec \"$0\" 300' USR1; echo > \"$1\"; while :; do sleep 0.05; done",
                      p.suffixed, ready});
        ASSERT_TRUE(chosen.WaitForExec(p.shell));
        for (int i = 0; i < 500 && !std::filesystem::exists(ready); ++i)
            ::usleep(10000);
        ASSERT_TRUE(std::filesystem::exists(ready)) << "the shell never set its trap";
        const auto handle = processes.OpenProcessToEnd(static_cast<std::uint32_t>(chosen.pid()));
        ASSERT_NE(handle, 0u);
        EXPECT_EQ(processes.ProcessNameOf(handle).text, std::filesystem::path(p.shell).filename().string());

        const pid_t bystander = c.change(chosen);

        EXPECT_EQ(processes.TerminateProcess(handle, EndRequest::Force, 0), c.expected);
        if (bystander != 0) {
            EXPECT_EQ(::kill(bystander, 0), 0) << "the process now at the number was signalled";
        }
        processes.CloseHandle(handle);
    }
    // Nothing is held for a process that has ended.
    Child gone(p.program);
    ASSERT_TRUE(gone.WaitForExec(p.program));
    ::kill(gone.pid(), SIGKILL);
    // Its program link goes before the kernel marks it a zombie: wait for the mark.
    for (char state = StateOf(gone.pid()); state != 'Z' && state != 0; state = StateOf(gone.pid()))
        ::usleep(10000);
    EXPECT_EQ(processes.OpenProcessToEnd(static_cast<std::uint32_t>(gone.pid())), 0u);
}

TEST(HostTermination, AProcessThatReplacedItsProgramBeforeItWasAskedIsToldNotEnded) {
    Subreaper reaper;
    Programs p;
    const std::string ready = p.folder / "ready";
    // On SIGUSR1 the shell runs the other program in its place.
    Child chosen(p.shell, {"-c", "trap 'exec \"$0\" 300' USR1; echo > \"$1\"; while :; do sleep 0.05; done",
                           p.suffixed, ready});
    Child other(p.shell, {"-c", "sleep 300 & wait"});
    ASSERT_TRUE(chosen.WaitForExec(p.shell));
    ASSERT_TRUE(other.WaitForExec(p.shell));
    for (int i = 0; i < 500 && !std::filesystem::exists(ready); ++i)
        ::usleep(10000);
    ASSERT_TRUE(std::filesystem::exists(ready)) << "the shell never set its trap";
    // Between the question and the answer, the chosen process runs another program.
    class Replacing final : public TerminationPrompt {
    public:
        Replacing(Child& chosen, const std::string& program) : chosen_(chosen), program_(program) {}
        bool Confirm(const std::string&, const std::vector<HeldProcess>&) override {
            ::kill(chosen_.pid(), SIGUSR1);
            return chosen_.WaitForExec(program_);
        }
        void Report(const TerminationReport&) override {}

    private:
        Child& chosen_;
        std::string program_;
    } prompt(chosen, p.suffixed);
    ProcessTermination termination(p.host, prompt);

    const auto report = termination.TerminateNamed(std::filesystem::path(p.shell).filename());

    ASSERT_TRUE(report);
    EXPECT_EQ(report->processes, 2);
    EXPECT_EQ(report->notSameProgram, std::vector<std::uint32_t>{static_cast<std::uint32_t>(chosen.pid())});
    EXPECT_EQ(report->ended, std::vector<std::uint32_t>{static_cast<std::uint32_t>(other.pid())});
    EXPECT_FALSE(report->AllEnded());
    EXPECT_EQ(report->Message(), "Process " + std::to_string(chosen.pid()) +
                                     " was not ended: it could no longer be confirmed to run " +
                                     std::filesystem::path(p.shell).filename().string() + ".");
    EXPECT_EQ(chosen.EndedBy(), 0) << "the process running another program was signalled";
    EXPECT_NE(other.EndedBy(), 0);
}

TEST(HostTermination, AsAnOrdinaryUserOtherUsersProcessesAreReportedNotSignalled) {
    Programs p;
    std::vector<std::unique_ptr<Child>> roots;
    std::vector<std::unique_ptr<Child>> own;
    for (int i = 0; i < 2; ++i)
        roots.push_back(std::make_unique<Child>(p.program));
    for (int i = 0; i < 3; ++i)
        own.push_back(std::make_unique<Child>(p.program, std::vector<std::string>{"300"}, false, true));
    for (const auto& c : roots)
        ASSERT_TRUE(c->WaitForExec(p.program));
    for (const auto& c : own)
        ASSERT_TRUE(c->WaitForExec(p.program));

    // The run happens in a child that has dropped root's rights for good; it sends back the
    // report's figures and message.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t tester = ::fork();
    if (tester == 0) {
        ::close(fds[0]);
        if (!BecomeNobody())
            ::_exit(2);
        ProcessTermination termination(p.host, p.host.dialogs(), {});
        const TerminationReport report = termination.EndProcessesNamed(p.name);
        std::string out = std::to_string(report.refused.size()) + "\n";
        for (const std::uint32_t pid : report.otherUsers)
            out += std::to_string(pid) + " ";
        out += "\n" + report.Message();
        const bool written = ::write(fds[1], out.data(), out.size()) == static_cast<ssize_t>(out.size());
        ::_exit(written ? 0 : 3);
    }
    ::close(fds[1]);
    std::string got;
    char buffer[512];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        got.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(tester, &status, 0), tester);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    std::vector<pid_t> rootPids{roots[0]->pid(), roots[1]->pid()};
    std::sort(rootPids.begin(), rootPids.end());
    EXPECT_EQ(got, "0\n" + std::to_string(rootPids[0]) + " " + std::to_string(rootPids[1]) +
                       " \n2 of 5 processes named " + p.name + " belong to another user and were not ended.");
    for (const auto& c : roots)
        EXPECT_EQ(c->EndedBy(), 0);
    for (const auto& c : own)
        EXPECT_EQ(c->EndedBy(), SIGTERM);
}

namespace {
constexpr const char* kInsideNamespace = "QUENVARY_TEST_INSIDE_PID_NAMESPACE";
}

// Run by the test below as the first process of a PID namespace of its own, over the /proc of
// the namespace it came from: every number /proc lists names another process here, if any.
TEST(HostTermination, InsideAPidNamespace) {
    if (!std::getenv(kInsideNamespace))
        GTEST_SKIP() << "runs inside a PID namespace, started by ANumberOfAnotherPidNamespaceGivesNoHandle";
    ASSERT_EQ(::getpid(), 1) << "not the first process of a PID namespace";
    const std::string self = std::filesystem::read_symlink("/proc/self").string();
    ASSERT_NE(self, "1") << "/proc is this namespace's own";
    quenvary::testing::TempFolder registry("quenvary-terminate-reg");
    quenvary::platform::HostPlatform host(registry.str());
    auto& processes = host.processes();

    // Listed process 1 is the other namespace's first process; here the number is this one.
    const auto handle = processes.OpenProcessToEnd(1);
    EXPECT_EQ(handle, 0u) << "a handle on process 1 of /proc holds " << processes.ProcessNameOf(handle).text;
    processes.CloseHandle(handle);
    // This process as /proc lists it: its number there names nothing here.
    const auto own = processes.OpenProcessToEnd(static_cast<std::uint32_t>(std::stoul(self)));
    EXPECT_EQ(own, 0u);
    processes.CloseHandle(own);
}

TEST(HostTermination, ANumberOfAnotherPidNamespaceGivesNoHandle) {
    if (std::getenv(kInsideNamespace))
        GTEST_SKIP() << "already inside";
    if (std::system("unshare -p -f true > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "unshare -p -f is refused here: no PID namespace can be made";
    quenvary::testing::TempFolder folder("quenvary-pidns");
    const std::string output = folder / "output";
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    ::setenv(kInsideNamespace, "1", 1);
    const std::string command = "unshare -p -f '" + self +
                                "' --gtest_filter=HostTermination.InsideAPidNamespace > '" + output +
                                "' 2>&1";
    const int status = std::system(command.c_str());
    ::unsetenv(kInsideNamespace);
    std::ifstream in(output);
    const std::string report((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(status, 0) << report;
    EXPECT_NE(report.find("[  PASSED  ] 1 test"), std::string::npos) << report;
}
