// SPDX-License-Identifier: GPL-3.0-or-later
// `quenvaryctl end` and `ps` run as a user runs them, on real processes of the host: processes of
// unusual shape, the program's own process, an ordinary user's view, names as other tools show
// them, processor shares.
#include "support/TempFolder.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <pwd.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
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
    // name, working set, PID, threads, processor share, path: its program and its memory are its
    // live thread's.
    std::istringstream cells(line);
    std::string name, kb, id, threads, cpu, path;
    std::getline(cells, name, '\t');
    std::getline(cells, kb, '\t');
    std::getline(cells, id, '\t');
    std::getline(cells, threads, '\t');
    std::getline(cells, cpu, '\t');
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

// The process of pid in a `ps --json` document; an empty object when it is not listed.
QJsonObject ListedProcess(const std::string& json, pid_t pid) {
    const QJsonArray all =
        QJsonDocument::fromJson(QByteArray::fromStdString(json)).object()["processes"].toArray();
    for (const auto& value : all)
        if (value.toObject()["pid"].toInteger() == pid)
            return value.toObject();
    return {};
}

// The cell of column in the TSV row of pid; empty when there is none.
std::string TsvCell(const std::string& tsv, pid_t pid, const std::string& column) {
    std::istringstream lines(tsv);
    std::string line;
    std::getline(lines, line);
    std::vector<std::string> header;
    std::istringstream names(line);
    for (std::string name; std::getline(names, name, '\t');)
        header.push_back(name);
    const auto at = std::find(header.begin(), header.end(), column) - header.begin();
    while (std::getline(lines, line)) {
        std::vector<std::string> cells;
        std::istringstream row(line);
        for (std::string cell; std::getline(row, cell, '\t');)
            cells.push_back(cell);
        cells.resize(header.size());
        if (cells.size() > 2 && cells[2] == std::to_string(pid) &&
            at < static_cast<std::ptrdiff_t>(cells.size()))
            return cells[static_cast<std::size_t>(at)];
    }
    return {};
}

// The processor share ps -o %cpu gives pid.
double PsShare(pid_t pid) {
    FILE* ps = ::popen(("ps -o %cpu= -p " + std::to_string(pid)).c_str(), "r");
    char line[64] = {};
    const bool read = ps && std::fgets(line, sizeof line, ps);
    if (ps)
        ::pclose(ps);
    return read ? std::atof(line) : -1;
}

// A process's processor time (user and system) and the moment read, in seconds.
struct Busy {
    double busy = 0;
    double at = 0;
};
Busy BusyNow(pid_t pid) {
    std::istringstream stat(FileText("/proc/" + std::to_string(pid) + "/stat"));
    std::string field;
    std::vector<std::string> fields;
    while (stat >> field)
        fields.push_back(field);
    timespec now{};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    const double ticks = static_cast<double>(::sysconf(_SC_CLK_TCK));
    // The name has no blank here, so utime and stime are fields 14 and 15.
    return {fields.size() > 15 ? (std::stod(fields[13]) + std::stod(fields[14])) / ticks : 0,
            static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9};
}

TEST(QuenvaryctlPsOnHost, ABusyLoopUsesOneProcessorAndASleeperNone) {
    Programs p;
    const pid_t busy = p.started.Start({"/bin/sh", "-c", "while :; do :; done"});
    const pid_t idle = p.started.Start({"/bin/sleep", "300"});
    const std::string self = ExeOf(::getpid());
    ASSERT_TRUE(WaitFor([&] { return ExeOf(busy) != self && ExeOf(idle) != self; }));
    // Other work on a shared machine is not to take the loop's processor (root may ask this).
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(busy), -10);

    const Busy before = BusyNow(busy);
    const Result sampled = p.Ctl({"ps", "--sample", "1", "--json"});
    const Busy after = BusyNow(busy);
    ASSERT_EQ(sampled.status, 0) << sampled.err;
    const QJsonObject loop = ListedProcess(sampled.out, busy);
    ASSERT_FALSE(loop.isEmpty()) << sampled.out;
    // The sampled second lies inside the run, so its share is bounded by what the loop got over
    // the run as this test measured it (one tick of slack at each end of each reading). With a
    // processor to itself, as in CI, that is 95-105; on a machine shared with other work the loop
    // may get less, and the figure must follow.
    const double ran = after.busy - before.busy;
    const double elapsed = after.at - before.at;
    const double share = loop["cpu"].toDouble();
    EXPECT_LE(share, 105) << "one thread busy is one processor";
    EXPECT_LE(share, 100 * ran + 3) << "busy " << ran << " s in " << elapsed << " s";
    EXPECT_GE(share, 100 * (ran - (elapsed - 1)) - 3) << "busy " << ran << " s in " << elapsed << " s";
    if (ran / elapsed >= 0.97)
        EXPECT_GE(share, 95) << "the loop had its processor";
    EXPECT_EQ(ListedProcess(sampled.out, idle)["cpu"].toDouble(-1), 0) << "asleep all the second";

    // Without a sample, the share over the whole life, as ps gives it.
    const Result life = p.Ctl({"ps", "--json"});
    const double loopReference = PsShare(busy);
    const double idleReference = PsShare(idle);
    ASSERT_EQ(life.status, 0) << life.err;
    EXPECT_NEAR(ListedProcess(life.out, busy)["cpu"].toDouble(), loopReference, 5);
    EXPECT_NEAR(ListedProcess(life.out, idle)["cpu"].toDouble(-1), idleReference, 1);
}

TEST(QuenvaryctlEndOnHost, AProgramWhoseFileWasDeletedKeepsItsNameAndEndsByEitherSpelling) {
    Programs p;
    const std::string name = "qvdel" + p.suffix;
    const std::string program = p.Folder(name);
    fs::copy_file("/bin/sleep", program);
    const pid_t first = p.started.Start({program, "300"});
    const pid_t second = p.started.Start({program, "300"});
    ASSERT_TRUE(WaitFor([&] { return ExeOf(first) == program && ExeOf(second) == program; }));
    fs::remove(program);

    const Result ps = p.Ctl({"ps", "--details", "--json"});
    ASSERT_EQ(ps.status, 0) << ps.err;
    const QJsonObject listed = ListedProcess(ps.out, first);
    EXPECT_EQ(listed["name"].toString().toStdString(), name);
    EXPECT_EQ(listed["path"].toString().toStdString(), program);
    EXPECT_EQ(listed["fileDeleted"], QJsonValue(true));
    EXPECT_EQ(listed["sizeText"].toString(), "file deleted since it started");
    EXPECT_TRUE(listed["size"].isNull());
    const Result names = p.Ctl({"ps", "--names"});
    EXPECT_NE(("\n" + names.out).find("\n" + name + "\n"), std::string::npos) << names.out;

    // The spelling other tools show it by ends it too.
    const Result end = p.Ctl({"end", name + " (deleted)", "--yes"});
    EXPECT_EQ(end.status, 0) << end.out << end.err;
    EXPECT_NE(end.out.find("Ended 2 processes named " + name + " (deleted).\n"), std::string::npos)
        << end.out;
    EXPECT_EQ(p.started.EndedBy(first), SIGTERM);
    EXPECT_EQ(p.started.EndedBy(second), SIGTERM);
}

TEST(QuenvaryctlEndOnHost, AWindowsProgramIsEndedByItsNameInAnyCase) {
    Programs p;
    const std::string name = "qvping" + p.suffix + ".exe";
    std::string upper = name;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return std::toupper(c); });
    const std::string program = p.Folder(name);
    fs::copy_file("/bin/sleep", program);
    const pid_t pid = p.started.Start({program, "300"});
    ASSERT_TRUE(WaitFor([&] { return ExeOf(pid) == program; }));

    // Tables for programs carry the size as a number, the text table in words.
    const Result tsv = p.Ctl({"ps", "--details", "--tsv"});
    ASSERT_EQ(tsv.status, 0) << tsv.err;
    EXPECT_EQ(TsvCell(tsv.out, pid, "size"), std::to_string(fs::file_size("/bin/sleep"))) << tsv.out;
    const Result text = p.Ctl({"ps", "--details"});
    EXPECT_NE(text.out.find(" " + std::to_string(fs::file_size("/bin/sleep")) + " Byte "), std::string::npos);

    // Another program's name in another case is still another program.
    const std::string other = "qvdel" + p.suffix;
    fs::copy_file("/bin/sleep", p.Folder(other));
    const pid_t kept = p.started.Start({p.Folder(other), "300"});
    ASSERT_TRUE(WaitFor([&] { return ExeOf(kept) == p.Folder(other); }));
    std::string otherUpper = other;
    std::transform(otherUpper.begin(), otherUpper.end(), otherUpper.begin(),
                   [](unsigned char c) { return std::toupper(c); });
    EXPECT_EQ(p.Ctl({"end", otherUpper, "--yes"}).status, 2);
    EXPECT_EQ(p.started.EndedBy(kept, nullptr, 300), 0);

    const Result end = p.Ctl({"end", upper, "--yes"});
    EXPECT_EQ(end.status, 0) << end.out << end.err;
    EXPECT_EQ(p.started.EndedBy(pid), SIGTERM);
}

} // namespace
