// SPDX-License-Identifier: GPL-3.0-or-later
#include "HostTestSupport.h"

#include "platform/host/HostProcesses.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <linux/sched.h>
#include <optional>
#include <sstream>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace quenvary::platform::host {
namespace {

using hosttest::Child;
using hosttest::KbFigure;
using hosttest::LinkTarget;
using hosttest::ProcNumbers;
using hosttest::ScratchFolder;

constexpr std::uint32_t kQueryRights = PROCESS_QUERY_INFORMATION | PROCESS_VM_READ;

std::uint32_t Self() {
    return static_cast<std::uint32_t>(::getpid());
}

// The count includes the descriptor the iteration itself holds on the folder. That one is there in
// every count, so only two counts compared with each other mean anything.
std::size_t OpenDescriptors() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++n;
    return n;
}

TEST(HostProcesses, TheTestProcessIsListedWithItsPathAndWorkingSet) {
    HostProcesses processes;
    const auto before = ProcNumbers();
    // The argument is a buffer size in bytes: 1048576 bytes have room for 262144 identifiers of
    // four bytes, so the listing isn't cut.
    const EnumProcessesResult all = processes.EnumProcesses(1u << 20);
    const auto after = ProcNumbers();

    ASSERT_TRUE(all.ok);
    EXPECT_EQ(all.bytesReturned, all.ids.size() * 4);
    EXPECT_TRUE(std::is_sorted(all.ids.begin(), all.ids.end()));
    // adjacent_find sees only neighbours that are equal. It finds every repeat because the list
    // was just checked to be sorted.
    EXPECT_EQ(std::adjacent_find(all.ids.begin(), all.ids.end()), all.ids.end()) << "a number listed twice";
    EXPECT_NE(std::find(all.ids.begin(), all.ids.end(), Self()), all.ids.end());
    // Processes come and go around the call: whatever lived throughout is listed, and nothing is
    // listed that /proc did not show at one of the two moments.
    const std::set<std::uint32_t> listed(all.ids.begin(), all.ids.end());
    for (const auto id : before) {
        if (after.count(id)) {
            EXPECT_TRUE(listed.count(id)) << "pid " << id << " is missing";
        }
    }
    for (const auto id : listed)
        EXPECT_TRUE(before.count(id) || after.count(id)) << "pid " << id << " is not in /proc";

    const HANDLE handle = processes.OpenProcess(kQueryRights, false, Self());
    ASSERT_NE(handle, 0u);
    const auto module = processes.EnumProcessModules(handle);
    ASSERT_TRUE(module.has_value());
    EXPECT_EQ(processes.GetModuleFileNameEx(handle, *module, 260), LinkTarget("/proc/self/exe").value());

    // The kernel gives VmRSS in units of 1024 bytes. The test's own memory can change between the
    // readings, so the figure is held between one taken before and one taken after, with some
    // slack on both sides.
    const auto rssBefore = KbFigure("/proc/self/status", "VmRSS").value() * 1024;
    const auto workingSet = processes.GetProcessMemoryInfo(handle);
    const auto rssAfter = KbFigure("/proc/self/status", "VmRSS").value() * 1024;
    ASSERT_TRUE(workingSet.has_value());
    const std::uint64_t slack = 16u << 20;
    // The slack is added on the left instead of being taken from the right: with unsigned numbers,
    // a resident size of 10 MiB less 16 MiB would wrap round to a huge value.
    EXPECT_GE(*workingSet + slack, std::min(rssBefore, rssAfter));
    EXPECT_LE(*workingSet, std::max(rssBefore, rssAfter) + slack);
    processes.CloseHandle(handle);
}

TEST(HostProcesses, ASmallBufferGetsTheFirstIdentifiersThatFit) {
    HostProcesses processes;
    const auto full = processes.EnumProcesses(1u << 20);
    ASSERT_TRUE(full.ok);
    // The largest small buffer below holds four identifiers, so with five processes every case
    // really is cut short.
    ASSERT_GE(full.ids.size(), 5u) << "the test needs a few processes to list";

    struct Case {
        std::uint32_t bufferBytes;
        std::uint32_t expectedBytes;
    };
    // Only whole identifiers are handed out: 3 bytes hold none, and 18 bytes hold four with two
    // bytes left over, so 16 are reported.
    for (const Case c : {Case{0, 0}, Case{3, 0}, Case{4, 4}, Case{16, 16}, Case{18, 16}}) {
        SCOPED_TRACE(c.bufferBytes);
        const auto part = processes.EnumProcesses(c.bufferBytes);
        // A buffer that is too small is no failure: the caller sees it full and grows it.
        EXPECT_TRUE(part.ok);
        EXPECT_EQ(part.bytesReturned, c.expectedBytes);
        ASSERT_EQ(part.ids.size(), c.expectedBytes / 4);
        EXPECT_TRUE(std::is_sorted(part.ids.begin(), part.ids.end()));
        // The buffers of 0 and 3 bytes give an empty list, and front() on an empty vector is
        // undefined.
        if (!part.ids.empty()) {
            EXPECT_EQ(part.ids.front(), full.ids.front());
        }
    }
}

TEST(HostProcesses, AChildIsListedWithItsOddPathAndRefusedOnceReaped) {
    ScratchFolder folder;
    ASSERT_FALSE(folder.path().empty());
    // Names are bytes on Linux: blanks, parentheses, a line break and a byte that is no UTF-8.
    const std::string program = folder / "sl eep (copy)\n\xff.bin";
    std::filesystem::copy_file("/bin/sleep", program);
    ::chmod(program.c_str(), 0755);

    Child child(program, {"60"});
    ASSERT_GT(child.pid(), 0);
    // Until its exec a new child still runs the test program's image, so its path would be read
    // too early without this wait.
    ASSERT_TRUE(child.WaitForExec(program));
    const auto pid = static_cast<std::uint32_t>(child.pid());

    HostProcesses processes;
    const auto all = processes.EnumProcesses(1u << 20);
    EXPECT_NE(std::find(all.ids.begin(), all.ids.end(), pid), all.ids.end());

    const HANDLE handle = processes.OpenProcess(kQueryRights, false, pid);
    ASSERT_NE(handle, 0u);
    const auto module = processes.EnumProcessModules(handle);
    ASSERT_TRUE(module.has_value());
    EXPECT_EQ(processes.GetModuleFileNameEx(handle, *module, 260), program);
    const auto workingSet = processes.GetProcessMemoryInfo(handle);
    ASSERT_TRUE(workingSet.has_value());
    EXPECT_GT(*workingSet, 0u);
    // Memory is resident in whole pages, and a page is a multiple of 1024 bytes, so a remainder
    // here would point to a wrong unit or a wrong sum.
    EXPECT_EQ(*workingSet % 1024, 0u);

    EXPECT_FALSE(processes.GetProcessFacts(handle).fileDeleted);
    // A file removed while it runs is where it was, and the facts say it is gone: the kernel's
    // mark is no part of its name.
    std::filesystem::remove(program);
    EXPECT_EQ(processes.GetModuleFileNameEx(handle, *module, 260), program);
    EXPECT_TRUE(processes.GetProcessFacts(handle).fileDeleted);
    // A file really named with the mark keeps it.
    const std::string marked = program + " (deleted)";
    std::filesystem::copy_file("/bin/sleep", marked);
    ::chmod(marked.c_str(), 0755);
    Child named(marked, {"60"});
    ASSERT_TRUE(named.WaitForExec(marked));
    const HANDLE namedHandle =
        processes.OpenProcess(kQueryRights, false, static_cast<std::uint32_t>(named.pid()));
    ASSERT_NE(namedHandle, 0u);
    // The module obtained through the first handle is used for a second process: it stands for the
    // executable, whichever process is asked.
    EXPECT_EQ(processes.GetModuleFileNameEx(namedHandle, *module, 260), marked);
    EXPECT_FALSE(processes.GetProcessFacts(namedHandle).fileDeleted);
    processes.CloseHandle(namedHandle);

    // The first handle is deliberately still open here, so the queries below meet a handle that is
    // known but whose process has gone.
    child.Reap();
    // The handle outlives the process: every query fails, none crashes.
    EXPECT_FALSE(processes.EnumProcessModules(handle).has_value());
    EXPECT_EQ(processes.GetModuleFileNameEx(handle, *module, 260), "");
    EXPECT_FALSE(processes.GetProcessMemoryInfo(handle).has_value());
    processes.CloseHandle(handle);
    EXPECT_EQ(processes.OpenProcess(kQueryRights, false, pid), 0u);
}

// The snapshot after a listing that opened every process takes their facts from that reading;
// it must give what a snapshot of its own gives.
TEST(HostProcesses, TheSnapshotOfAPassGivesWhatAFreshSnapshotGives) {
    ScratchFolder folder;
    ASSERT_FALSE(folder.path().empty());
    // At 26 characters the name is longer than the 15 the kernel keeps as a process's short name,
    // which would be "a-rather-long-p". A snapshot that fell back on the short name would fail the
    // check at the end.
    const std::string program = folder / "a-rather-long-program-name";
    std::filesystem::copy_file("/bin/sleep", program);
    ::chmod(program.c_str(), 0755);
    Child child(program, {"60"});
    ASSERT_TRUE(child.WaitForExec(program));
    const auto pid = static_cast<std::uint32_t>(child.pid());

    HostProcesses processes;
    const auto all = processes.EnumProcesses(1u << 20);
    ASSERT_TRUE(all.ok);
    std::size_t opened = 0;
    for (const std::uint32_t id : all.ids) {
        const HANDLE handle = processes.OpenProcess(kQueryRights, false, id);
        opened += handle != 0;
        // Processes that were refused pass a 0 handle here, which CloseHandle has to put up with.
        processes.CloseHandle(handle);
    }
    // This test process and its child can both be opened, so fewer than two means the pass didn't
    // do its work.
    ASSERT_GE(opened, 2u);
    std::filesystem::remove(program); // the name loses its " (deleted)" mark either way
    const auto pass = processes.CreateToolhelp32Snapshot();
    // A temporary object with no listing or opening behind it, so it has nothing kept and must
    // read everything itself.
    const auto fresh = HostProcesses().CreateToolhelp32Snapshot();
    ASSERT_TRUE(pass.has_value());
    ASSERT_TRUE(fresh.has_value());

    // The result points into the vector passed in and is valid only as long as that vector; null
    // means the number isn't listed.
    const auto find = [](const std::vector<ProcessEntry32>& entries,
                         std::uint32_t id) -> const ProcessEntry32* {
        for (const auto& entry : entries)
            if (entry.th32ProcessID == id)
                return &entry;
        return nullptr;
    };
    // Besides the child, 1 and 2 are compared. On an ordinary system 2 is a kernel thread, which
    // the pass could list but not open. Inside a container either may be missing, so it is enough
    // that both snapshots agree on that.
    for (const std::uint32_t id : {pid, 1u, 2u}) {
        SCOPED_TRACE(id);
        const ProcessEntry32* a = find(*pass, id);
        const ProcessEntry32* b = find(*fresh, id);
        ASSERT_EQ(a == nullptr, b == nullptr);
        if (!a)
            continue;
        EXPECT_EQ(a->szExeFile, b->szExeFile);
        EXPECT_EQ(a->th32ParentProcessID, b->th32ParentProcessID);
        EXPECT_EQ(a->cntThreads, b->cntThreads);
    }
    // Two snapshots could agree and both be wrong, so the child's entry is also held against
    // values known from how it was started.
    const ProcessEntry32* mine = find(*pass, pid);
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(mine->szExeFile, "a-rather-long-program-name");
    EXPECT_EQ(mine->th32ParentProcessID, Self());
    EXPECT_EQ(mine->cntThreads, 1u);
}

TEST(HostProcesses, AProcessThatEndsAfterItWasOpenedIsNotInTheSnapshot) {
    Child child("/bin/sleep", {"60"});
    // /bin is a symbolic link on many systems, while the kernel's exe link gives the resolved
    // path, so the path to wait for has to be resolved too.
    ASSERT_TRUE(child.WaitForExec(std::filesystem::canonical("/bin/sleep").string()));
    const auto pid = static_cast<std::uint32_t>(child.pid());

    HostProcesses processes;
    ASSERT_TRUE(processes.EnumProcesses(1u << 20).ok);
    const HANDLE handle = processes.OpenProcess(kQueryRights, false, pid);
    ASSERT_NE(handle, 0u);
    processes.CloseHandle(handle);
    // Killing alone wouldn't do: a process that has ended keeps its number and its /proc entry
    // until its parent collects it.
    child.Reap();
    const auto snapshot = processes.CreateToolhelp32Snapshot();
    ASSERT_TRUE(snapshot.has_value());
    for (const auto& entry : *snapshot)
        EXPECT_NE(entry.th32ProcessID, pid);
}

// A child running program under the number pid, which must be free: root may choose a new
// process's number (clone3's set_tid). 0 when it could not be started so.
pid_t StartWithNumber(const std::string& program, pid_t pid) {
    // clone3 takes one number for each nested process namespace, innermost first. A single entry
    // sets the number in the test's own namespace and leaves the others to the kernel.
    pid_t wanted[] = {pid};
    clone_args args{};
    // With SIGCHLD as its exit signal the new process is an ordinary child that a plain waitpid
    // can collect.
    args.exit_signal = SIGCHLD;
    args.set_tid = reinterpret_cast<std::uintptr_t>(wanted);
    args.set_tid_size = 1;
    // The size tells the kernel which fields the struct has; this is the first size that includes
    // set_tid. No sharing flags are set, so as after a fork the child goes on with its own copy of
    // the memory, and program stays readable there.
    const long started = ::syscall(SYS_clone3, &args, CLONE_ARGS_SIZE_VER1);
    if (started == 0) {
        char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("60"), nullptr};
        ::execve(program.c_str(), argv, environ);
        ::_exit(127);
    }
    // On failure errno is left as the system call set it, and the caller reads it to tell why.
    return started > 0 ? static_cast<pid_t>(started) : 0;
}

// A process that takes over the number of one the pass read is another process: the snapshot
// reads it anew, whether the pass knew the number from its listing or only from opening it.
TEST(HostProcesses, AProcessThatTookOverTheNumberIsReadAnewInTheSnapshot) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "choosing a process's number needs root";
    ScratchFolder folder;
    ASSERT_FALSE(folder.path().empty());
    const std::string first = folder / "the-first-program";
    const std::string second = folder / "the-second-program";
    for (const std::string& program : {first, second}) {
        std::filesystem::copy_file("/bin/sleep", program);
        ::chmod(program.c_str(), 0755);
    }

    for (const bool listedFirst : {true, false}) {
        SCOPED_TRACE(listedFirst ? "listed, then opened" : "opened without a listing");
        // A new object for each round: one kept from the first round would already have a listing,
        // and the second round is about a number known only from being opened.
        HostProcesses processes;
        Child old(first, {"60"});
        ASSERT_TRUE(old.WaitForExec(first));
        const pid_t pid = old.pid();
        if (listedFirst) {
            ASSERT_TRUE(processes.EnumProcesses(1u << 20).ok);
        }
        const HANDLE handle = processes.OpenProcess(kQueryRights, false, static_cast<std::uint32_t>(pid));
        ASSERT_NE(handle, 0u);
        processes.CloseHandle(handle);
        // The number has to be free before it can be asked for again, and it stays taken until the
        // old child is collected.
        old.Reap();

        const pid_t taker = StartWithNumber(second, pid);
        // These errors come from the surroundings: another process got the number first, the
        // kernel or a sandbox offers no clone3, or choosing numbers isn't permitted. Anything else
        // fails at the assertion that follows.
        if (taker == 0 && (errno == EEXIST || errno == ENOSYS || errno == EPERM))
            GTEST_SKIP() << "the number could not be taken over: " << std::strerror(errno);
        ASSERT_EQ(taker, pid);
        bool ran = false;
        // Waits at most 500 times 10 ms, five seconds, for the exec. Before it the new process
        // still shows the test program as its executable.
        for (int i = 0; i < 500 && !ran; ++i) {
            ran = LinkTarget("/proc/" + std::to_string(pid) + "/exe") == second;
            if (!ran)
                ::usleep(10000);
        }
        // The taker is killed and collected right after the snapshot and before any assertion,
        // because a failed ASSERT leaves the test at once and would leave the process running.
        // That is also why ran is checked only further down.
        const auto snapshot = processes.CreateToolhelp32Snapshot();
        ::kill(taker, SIGKILL);
        ::waitpid(taker, nullptr, 0);
        ASSERT_TRUE(snapshot.has_value());
        const auto entry = std::find_if(snapshot->begin(), snapshot->end(), [&](const ProcessEntry32& e) {
            return e.th32ProcessID == static_cast<std::uint32_t>(pid);
        });
        ASSERT_NE(entry, snapshot->end());
        ASSERT_TRUE(ran);
        EXPECT_EQ(entry->th32ParentProcessID, Self());
        EXPECT_EQ(entry->szExeFile, "the-second-program");
    }
}

// A caller grows its buffer until part of it stays unused; the growing calls list the same
// processes, and the call after a whole listing lists anew.
TEST(HostProcesses, GrowingCallsListTheSameProcessesAndAWholeListingEndsThem) {
    HostProcesses processes;
    // Eight bytes hold two identifiers and are filled to the end, which to the code under test
    // looks like a caller about to grow its buffer.
    const auto small = processes.EnumProcesses(8);
    ASSERT_TRUE(small.ok);
    ASSERT_EQ(small.ids.size(), 2u);
    // This call has room to spare, so it finishes the series: it still answers from the listing
    // begun above and lets the next call start a new one.
    const auto larger = processes.EnumProcesses(1u << 20);
    ASSERT_TRUE(larger.ok);
    ASSERT_GE(larger.ids.size(), 2u);
    EXPECT_EQ(larger.ids[0], small.ids[0]);
    EXPECT_EQ(larger.ids[1], small.ids[1]);

    // Started after the whole listing, so it can appear only in one made anew. Only its number is
    // looked for, so there is no need to wait for its exec.
    Child child("/bin/sleep", {"60"});
    ASSERT_GT(child.pid(), 0);
    const auto anew = processes.EnumProcesses(1u << 20);
    ASSERT_TRUE(anew.ok);
    EXPECT_NE(std::find(anew.ids.begin(), anew.ids.end(), static_cast<std::uint32_t>(child.pid())),
              anew.ids.end());
}

TEST(HostProcesses, LongPathsAreNotCutAtTheWindowsLimit) {
    ScratchFolder folder;
    ASSERT_FALSE(folder.path().empty());
    std::filesystem::path deep = folder.path();
    // Six folders of 60 letters with their separators make 366 characters, and "/sleeper" adds 8,
    // so the path passes 300 whatever the scratch folder is called. Each single name stays below
    // the 255 bytes that Linux file systems commonly allow.
    for (int i = 0; i < 6; ++i)
        deep /= std::string(60, static_cast<char>('a' + i));
    std::filesystem::create_directories(deep);
    const std::string program = (deep / "sleeper").string();
    ASSERT_GT(program.size(), 300u);
    std::filesystem::copy_file("/bin/sleep", program);
    ::chmod(program.c_str(), 0755);
    Child child(program, {"60"});
    ASSERT_TRUE(child.WaitForExec(program));

    HostProcesses processes;
    const HANDLE handle = processes.OpenProcess(kQueryRights, false, static_cast<std::uint32_t>(child.pid()));
    ASSERT_NE(handle, 0u);
    // The size given is 260 although the path is longer; the whole path must come back regardless.
    EXPECT_EQ(processes.GetModuleFileNameEx(handle, HostProcesses::kExecutableModule, 260), program);
    processes.CloseHandle(handle);
}

// The kernel's flags of a process, read from its stat independently of the code under test;
// nothing once it has ended.
std::optional<std::uint64_t> StatFlags(std::uint32_t pid) {
    std::string stat = hosttest::ReadWhole("/proc/" + std::to_string(pid) + "/stat");
    // The program's name stands in parentheses and may itself contain blanks and parentheses, so
    // the fields can be counted only from the last closing one. An ended process gives an empty
    // text, which has none.
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return std::nullopt;
    std::istringstream fields(stat.substr(close + 1));
    std::string field;
    // The first field behind the name is number 3, the state, and the flags are number 9. Each
    // round overwrites field, so after seven rounds it holds the flags.
    for (int i = 3; i <= 9 && fields >> field; ++i) {
    }
    return std::stoull(field);
}

// Every process opens but the kernel's own threads, whether or not its executable can be read;
// a process whose executable cannot be read has no path.
// The exe link of pid; where its leader thread has ended while others run, another thread's.
std::optional<std::string> ProgramLink(std::uint32_t pid) {
    const std::string folder = "/proc/" + std::to_string(pid);
    if (auto exe = LinkTarget(folder + "/exe"))
        return exe;
    std::error_code error;
    // With an error code the opening of the folder doesn't throw: if the process has ended, the
    // loop has nothing to go through and the result is empty.
    for (const auto& thread : std::filesystem::directory_iterator(folder + "/task", error))
        if (thread.path().filename() != std::to_string(pid))
            if (auto exe = LinkTarget(thread.path().string() + "/exe"))
                return exe;
    return std::nullopt;
}

TEST(HostProcesses, EveryProcessButKernelThreadsOpens) {
    HostProcesses processes;
    EXPECT_EQ(processes.OpenProcess(kQueryRights, false, 0), 0u);
    EXPECT_EQ(processes.OpenProcess(kQueryRights, false, UINT32_MAX), 0u);

    constexpr std::uint64_t kKernelThread = 0x00200000;
    std::size_t kernelThreads = 0;
    std::size_t opened = 0;
    for (const std::uint32_t pid : ProcNumbers()) {
        SCOPED_TRACE(pid);
        const auto before = StatFlags(pid);
        const HANDLE handle = processes.OpenProcess(kQueryRights, false, pid);
        const std::optional<std::string> exe = ProgramLink(pid);
        const std::string path = processes.GetModuleFileNameEx(handle, HostProcesses::kExecutableModule, 260);
        processes.CloseHandle(handle);
        // The flags were read before the queries and are read again after them. If either reading
        // failed, the process came to its end around the queries, and their results say nothing
        // about the rule.
        if (!before || !StatFlags(pid))
            continue; // ended meanwhile
        const bool kernel = (*before & kKernelThread) != 0;
        kernelThreads += kernel;
        opened += handle != 0;
        EXPECT_EQ(handle != 0, !kernel);
        // The test reads the exe link by its own means. Where it can't either, the process must
        // still have opened and must give an empty path.
        if (handle != 0 && !exe) {
            EXPECT_EQ(path, "");
        }
    }
    EXPECT_GE(opened, 2u);
    // In a container number 2 may be missing or be an ordinary process, so a kernel thread is
    // expected only where number 2 carries the flag.
    if (std::filesystem::exists("/proc/2/stat") && (StatFlags(2).value_or(0) & kKernelThread)) {
        EXPECT_GE(kernelThreads, 1u) << "kthreadd is one";
    }
}

TEST(HostProcesses, AThreadIsNotAProcess) {
    HostProcesses processes;
    std::atomic<pid_t> tid{0};
    std::atomic<bool> done{false};
    std::thread worker([&] {
        // The number the kernel knows the thread by, which is the one /proc uses; std::thread's
        // own id is something else.
        tid = static_cast<pid_t>(::syscall(SYS_gettid));
        while (!done)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    // No thread has the number 0, so it can stand for "not started yet" until the worker stores
    // its own.
    while (tid == 0)
        std::this_thread::yield();
    // /proc answers for the thread's number though it does not list it.
    EXPECT_TRUE(std::filesystem::exists("/proc/" + std::to_string(tid.load()) + "/exe"));
    // An EXPECT, not an ASSERT: leaving the test here would destroy a thread that is still
    // joinable, which ends the whole program.
    EXPECT_EQ(processes.OpenProcess(kQueryRights, false, static_cast<std::uint32_t>(tid.load())), 0u);
    // Has to come before the join, since the worker loops until it sees this.
    done = true;
    worker.join();
}

TEST(HostProcesses, UnknownAndClosedHandlesFailAndHandlesHoldNoDescriptorsOnceClosed) {
    HostProcesses processes;
    // Nothing has been opened yet, so no value can be a valid handle, not even a small one such as
    // 4. Closing an unknown handle must pass without effect.
    for (const HANDLE bogus : {HANDLE{0}, HANDLE{4}, HANDLE{0xdeadbeef}}) {
        EXPECT_FALSE(processes.EnumProcessModules(bogus).has_value());
        EXPECT_EQ(processes.GetModuleFileNameEx(bogus, HostProcesses::kExecutableModule, 260), "");
        EXPECT_FALSE(processes.GetProcessMemoryInfo(bogus).has_value());
        processes.CloseHandle(bogus);
    }

    const std::size_t descriptors = OpenDescriptors();
    HANDLE last = 0;
    // With 200 rounds even one descriptor left behind by each open and close would show clearly in
    // the count below.
    for (int i = 0; i < 200; ++i) {
        const HANDLE handle = processes.OpenProcess(kQueryRights, false, Self());
        ASSERT_NE(handle, 0u);
        processes.CloseHandle(handle);
        last = handle;
    }
    EXPECT_EQ(OpenDescriptors(), descriptors);
    // A closed handle is as unknown as one that was never given out, although its process, the
    // test itself, is still running.
    EXPECT_EQ(processes.GetModuleFileNameEx(last, HostProcesses::kExecutableModule, 260), "");

    // A module other than the executable is unknown.
    const HANDLE handle = processes.OpenProcess(kQueryRights, false, Self());
    EXPECT_EQ(processes.GetModuleFileNameEx(handle, 0x1234, 260), "");
    processes.CloseHandle(handle);
}

} // namespace
} // namespace quenvary::platform::host
