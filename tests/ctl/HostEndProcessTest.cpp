// SPDX-License-Identifier: GPL-3.0-or-later
// `quenvaryctl end` run as a user runs it, on real processes of the host: processes of unusual
// shape, the program's own process, an ordinary user's view.
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <pwd.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;

std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string ExeOf(pid_t pid) {
    std::error_code error;
    return fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", error).string();
}

// A line of /proc/<pid>/status without its key ("Z (zombie)" for "State"); empty when absent.
std::string StatusLine(pid_t pid, const std::string& key) {
    std::istringstream lines(FileText("/proc/" + std::to_string(pid) + "/status"));
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(key + ":\t", 0) == 0)
            return line.substr(key.size() + 2);
    return {};
}

bool WaitFor(const std::function<bool()>& ready) {
    for (int i = 0; i < 1000; ++i, ::usleep(10000))
        if (ready())
            return true;
    return false;
}

// Drops every right of root for good, as an ordinary user runs the program.
bool BecomeNobody() {
    return ::setgroups(0, nullptr) == 0 && ::setresgid(kNobody, kNobody, kNobody) == 0 &&
           ::setresuid(kNobody, kNobody, kNobody) == 0;
}

// Processes started by a test, each in a process group of its own; every group is killed and
// every process reaped at the end.
class Started {
public:
    ~Started() {
        for (const pid_t pid : pids_) {
            ::kill(-pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }

    // Runs argv; as nobody when asked; its output to out and err when given.
    pid_t Start(std::vector<std::string> argv, bool asNobody = false, const std::string& out = "/dev/null",
                const std::string& err = "/dev/null", const std::vector<std::string>& env = {}) {
        std::vector<std::string> environment;
        for (char** e = environ; *e; ++e)
            if (std::string(*e).rfind("QUENVARY_", 0) != 0)
                environment.emplace_back(*e);
        environment.insert(environment.end(), env.begin(), env.end());
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::setpgid(0, 0);
            const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int none = ::open("/dev/null", O_RDONLY);
            if (o < 0 || e < 0 || none < 0 || ::dup2(o, 1) < 0 || ::dup2(e, 2) < 0 || ::dup2(none, 0) < 0)
                ::_exit(126);
            if (asNobody && !BecomeNobody())
                ::_exit(126);
            std::vector<char*> args, envp;
            for (std::string& arg : argv)
                args.push_back(arg.data());
            args.push_back(nullptr);
            for (std::string& var : environment)
                envp.push_back(var.data());
            envp.push_back(nullptr);
            ::execve(args[0], args.data(), envp.data());
            ::_exit(127);
        }
        ::setpgid(pid, pid);
        pids_.push_back(pid);
        return pid;
    }

    // The signal that ended pid, waiting at most a few seconds; 0 while it runs, -1 when it
    // exited by itself (its status then in exitStatus).
    int EndedBy(pid_t pid, int* exitStatus = nullptr, int waitMs = 5000) {
        int status = 0;
        for (int i = 0; i <= waitMs / 10; ++i, ::usleep(10000)) {
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                pids_.erase(std::find(pids_.begin(), pids_.end(), pid));
                if (WIFSIGNALED(status))
                    return WTERMSIG(status);
                if (exitStatus)
                    *exitStatus = WEXITSTATUS(status);
                return -1;
            }
        }
        return 0;
    }

private:
    std::vector<pid_t> pids_;
};

struct Result {
    int status = -1; // the exit status; 128 + the signal that ended it
    std::string out;
    std::string err;
};

// Copies of quenvaryctl and of the stand-in processes under names of this run only, in a folder
// an ordinary user may enter, and a home of its own for each user who runs them.
class Programs {
public:
    Programs() {
        ::chmod(folder_.str().c_str(), 0755);
        fs::copy_file(QUENVARYCTL, ctl);
        fs::copy_file(QUENVARY_PROCESS_STAND_IN, standIn);
        ::chmod(homes_.str().c_str(), 0755);
        for (const bool asNobody : {false, true}) {
            fs::create_directory(Home(asNobody));
            ::chmod(Home(asNobody).c_str(), 0700);
        }
        if (::chown(Home(true).c_str(), kNobody, kNobody) != 0)
            ADD_FAILURE() << "cannot hand a home to nobody";
    }

    // quenvaryctl with args, waited for.
    Result Ctl(const std::vector<std::string>& args, bool asNobody = false) {
        std::vector<std::string> argv{ctl};
        argv.insert(argv.end(), args.begin(), args.end());
        const std::string out = folder_ / "out";
        const std::string err = folder_ / "err";
        Result result;
        const pid_t pid = started.Start(argv, asNobody, out, err, Environment(asNobody));
        int exitStatus = 0;
        const int signal = started.EndedBy(pid, &exitStatus, 60000);
        result.status = signal == 0 ? -1 : signal > 0 ? 128 + signal : exitStatus;
        result.out = FileText(out);
        result.err = FileText(err);
        return result;
    }

    // The user's home, holding quenvaryctl's store and cache.
    std::string Home(bool asNobody) const { return homes_ / (asNobody ? "nobody" : "root"); }
    std::vector<std::string> Environment(bool asNobody) const {
        const std::string home = Home(asNobody);
        return {"HOME=" + home, "QUENVARY_REGISTRY_DIR=" + home + "/registry",
                "XDG_CACHE_HOME=" + home + "/cache", "XDG_DATA_HOME=" + home + "/data"};
    }

    std::string Folder(const std::string& name) const { return folder_ / name; }

private:
    quenvary::testing::TempFolder folder_{"quenvary-ctl-end-host"};
    quenvary::testing::TempFolder homes_{"quenvary-ctl-end-homes"};

public:
    const std::string suffix = std::to_string(::getpid());
    const std::string ctlName = "qvctl" + suffix;
    const std::string standInName = "qvshape" + suffix;
    const std::string ctl = folder_ / ctlName;
    const std::string standIn = folder_ / standInName;
    // Ended before the folders go.
    Started started;
};

TEST(QuenvaryctlEndOnHost, AProcessWhoseMainThreadEndedIsListedAndEndedLikeAnyOther) {
    Programs p;
    const pid_t pid = p.started.Start({p.standIn, "leader-exits"});
    ASSERT_TRUE(WaitFor([&] {
        return StatusLine(pid, "State").rfind("Z", 0) == 0 && StatusLine(pid, "Threads") == "2";
    })) << "the stand-in's main thread never ended while its other thread ran";

    const Result ps = p.Ctl({"ps", "--tsv", "--sort", "pid"});
    ASSERT_EQ(ps.status, 0) << ps.err;
    const std::string row = p.standInName + "\t";
    const std::size_t at = ps.out.find("\n" + row);
    ASSERT_NE(at, std::string::npos) << ps.out;
    const std::string line = ps.out.substr(at + 1, ps.out.find('\n', at + 1) - at - 1);
    // name, working set, PID, threads, path: its program and its memory are its live thread's.
    std::istringstream cells(line);
    std::string name, kb, id, threads, path;
    std::getline(cells, name, '\t');
    std::getline(cells, kb, '\t');
    std::getline(cells, id, '\t');
    std::getline(cells, threads, '\t');
    std::getline(cells, path, '\t');
    EXPECT_EQ(id, std::to_string(pid)) << line;
    EXPECT_EQ(threads, "2") << line;
    EXPECT_EQ(path, p.standIn) << line;
    EXPECT_NE(kb, "0") << line;

    const Result end = p.Ctl({"end", p.standInName, "--yes"});

    EXPECT_EQ(end.status, 0) << end.out << end.err;
    EXPECT_NE(end.out.find("1 process named " + p.standInName + ":\n"), std::string::npos) << end.out;
    EXPECT_NE(end.out.find(std::to_string(pid)), std::string::npos) << end.out;
    EXPECT_NE(end.out.find("Ended 1 process named " + p.standInName + ".\n"), std::string::npos) << end.out;
    EXPECT_EQ(end.err, "");
    EXPECT_EQ(p.started.EndedBy(pid), SIGTERM);
}

TEST(QuenvaryctlEndOnHost, EndingItsOwnNameEndsTheOtherCopiesAndNeverItself) {
    Programs p;
    // Another copy at work: it waits the minute of --follow after its run.
    const pid_t other = p.started.Start({p.ctl, "optimize", "--limit", "1", "--follow"}, false, "/dev/null",
                                        "/dev/null", p.Environment(false));
    ASSERT_TRUE(WaitFor([&] { return ExeOf(other) == p.ctl; }));
    ASSERT_EQ(p.started.EndedBy(other, nullptr, 300), 0) << "the other copy did not wait";

    const Result end = p.Ctl({"end", p.ctlName, "--yes"});

    EXPECT_EQ(end.status, 0) << end.out << end.err;
    EXPECT_NE(end.out.find("1 process named " + p.ctlName + ":\n"), std::string::npos) << end.out;
    EXPECT_NE(end.out.find("Ended 1 process named " + p.ctlName + ".\n"), std::string::npos) << end.out;
    EXPECT_NE(end.out.find("This quenvaryctl (process "), std::string::npos) << end.out;
    EXPECT_EQ(end.err, "");
    EXPECT_EQ(p.started.EndedBy(other), SIGTERM);

    // Alone, it finds nothing else to end, and says so.
    const Result alone = p.Ctl({"end", p.ctlName, "--yes"});
    EXPECT_EQ(alone.status, 2) << alone.out << alone.err;
    EXPECT_EQ(alone.out, "");
    EXPECT_EQ(alone.err, "quenvaryctl: no process named " + p.ctlName + " is running but this quenvaryctl\n");
}

// The kernel's name for pid, which the process sets itself.
std::string CommOf(pid_t pid) {
    std::string comm = FileText("/proc/" + std::to_string(pid) + "/comm");
    return comm.empty() ? comm : comm.substr(0, comm.size() - 1);
}

// The object of ps --json's array for pid, as text; empty when it has none.
std::string JsonRowOf(const std::string& document, pid_t pid) {
    const std::size_t at = document.find("\"pid\":" + std::to_string(pid) + ",");
    if (at == std::string::npos)
        return {};
    const std::size_t start = document.rfind('{', at);
    return document.substr(start, document.find('}', at) - start + 1);
}

TEST(QuenvaryctlEndOnHost, AsAnOrdinaryUserAProcessThatOnlyCallsItselfANameIsNotEndedByIt) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to start processes as nobody";
    Programs p;
    // nobody's own program of the name, and nobody's own process that hides its program and
    // gives itself the same name.
    const std::string name = "qvpose" + p.suffix;
    const std::string real = p.Folder(name);
    fs::copy_file("/bin/sleep", real);
    const pid_t program = p.started.Start({real, "300"}, true);
    const pid_t poser = p.started.Start({p.standIn, "pose", name}, true);
    ASSERT_TRUE(WaitFor([&] { return ExeOf(program) == real && CommOf(poser) == name; }));

    const Result ps = p.Ctl({"ps", "--json"}, true);
    ASSERT_EQ(ps.status, 0) << ps.err;
    EXPECT_EQ(JsonRowOf(ps.out, poser).find("\"name\":\"" + name + "\",\"nameFrom\":\"kernel\","), 1u)
        << JsonRowOf(ps.out, poser);
    EXPECT_NE(JsonRowOf(ps.out, poser).find("\"path\":\"\""), std::string::npos) << JsonRowOf(ps.out, poser);
    EXPECT_EQ(JsonRowOf(ps.out, program).find("\"name\":\"" + name + "\",\"nameFrom\":\"program\","), 1u)
        << JsonRowOf(ps.out, program);

    // By the program's name: the program, and only it.
    const Result byProgram = p.Ctl({"end", name, "--yes"}, true);
    EXPECT_EQ(byProgram.status, 0) << byProgram.out << byProgram.err;
    EXPECT_NE(byProgram.out.find("Ended 1 process named " + name + ".\n"), std::string::npos)
        << byProgram.out;
    EXPECT_NE(byProgram.out.find("Process " + std::to_string(poser) + " only calls itself " + name),
              std::string::npos)
        << byProgram.out;
    EXPECT_EQ(p.started.EndedBy(program), SIGTERM);
    EXPECT_EQ(p.started.EndedBy(poser, nullptr, 300), 0) << "the process that only calls itself so was ended";

    // By the kernel's name, as asked.
    const Result byKernelName = p.Ctl({"end", "--kernel-name", name, "--yes"}, true);
    EXPECT_EQ(byKernelName.status, 0) << byKernelName.out << byKernelName.err;
    EXPECT_NE(byKernelName.out.find("Ended 1 process with the kernel name " + name + ".\n"),
              std::string::npos)
        << byKernelName.out;
    EXPECT_EQ(p.started.EndedBy(poser), SIGTERM);
}

TEST(QuenvaryctlEndOnHost, AsAnOrdinaryUserAnotherUsersLongNamedProcessIsToldAndLeftAlone) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run a process of root and to drop to nobody";
    Programs p;
    // Longer than the 15 bytes the kernel keeps of a name: nobody sees only the cut form.
    const std::string name = "qvlongname" + p.suffix + "-of-root";
    const std::string program = p.Folder(name);
    fs::copy_file("/bin/sleep", program);
    const pid_t pid = p.started.Start({program, "300"});
    ASSERT_TRUE(WaitFor([&] { return ExeOf(pid) == program; }));

    const Result end = p.Ctl({"end", name, "--yes"}, true);

    EXPECT_EQ(end.status, 1) << end.out << end.err;
    EXPECT_NE(end.out.find(std::to_string(pid)), std::string::npos) << end.out;
    EXPECT_EQ(end.err,
              "quenvaryctl: 1 of 1 process named " + name + " belongs to another user and was not ended.\n");
    EXPECT_EQ(p.started.EndedBy(pid, nullptr, 300), 0);
    // Its cut form names no program of nobody's.
    const Result cut = p.Ctl({"end", name.substr(0, 15), "--yes"}, true);
    EXPECT_EQ(cut.status, 1) << cut.out << cut.err;
    EXPECT_EQ(p.started.EndedBy(pid, nullptr, 300), 0);
}

} // namespace
