// SPDX-License-Identifier: GPL-3.0-or-later
// The process list's rows on the real Linux machine, checked against /proc with programs
// started for the check.
#include "process/ClsSysInfo.h"
#include "process/ProcessList.h"

#include "platform/host/HostPlatform.h"
#include "registry/RegistryAccess.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

using namespace quenvary::process;
namespace fs = std::filesystem;

namespace {

// Whether the record of row index (the rows as RebuildRows gave them) is named by the kernel.
bool KernelNamed(const ProcessList& list, std::ptrdiff_t index) {
    return list.records().at(static_cast<std::size_t>(index)).NamedByKernel();
}

// Sleeping children, ended and reaped whatever the test's outcome.
class Children {
public:
    ~Children() {
        for (pid_t pid : pids_) {
            ::kill(pid, SIGKILL);
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }
    }
    // Starts program; argv0 is what its command line's first word says it is.
    pid_t Start(const std::string& program, const std::string& argv0 = {}) {
        std::vector<std::string> args = {argv0.empty() ? program : argv0, "60"};
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
            return 0;
        pids_.push_back(pid);
        // The child runs the copy once its exe link names it.
        for (int i = 0; i < 500; ++i) {
            std::error_code ec;
            if (fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec) == fs::path(program))
                break;
            ::usleep(2000);
        }
        return pid;
    }

private:
    std::vector<pid_t> pids_;
};

std::string StatusField(pid_t pid, const std::string& key) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key + ":", 0) == 0)
            return line.substr(line.find_first_not_of(" \t", key.size() + 1));
    return {};
}

TEST(ProcessListOnHost, EveryChildHasItsOwnIdentifierThreadsAndPath) {
    quenvary::testing::TempFolder folder("quenvary-list");
    const fs::path plain = folder.path() / "tools";
    const fs::path blank = folder.path() / "My Tools";
    fs::create_directories(plain);
    fs::create_directories(blank);
    // A suffix pair (host inside svchost), one name in two folders, and a name longer than the
    // kernel's 15-character process name.
    const std::vector<fs::path> programs = {plain / "svchost", blank / "host", plain / "Twin", blank / "Twin",
                                            blank / "a-rather-long-program-name"};
    for (const fs::path& program : programs) {
        std::error_code ec;
        fs::copy_file("/bin/sleep", program, ec);
        ASSERT_FALSE(ec) << program << ": " << ec.message();
    }

    Children children;
    std::vector<pid_t> pids;
    for (const fs::path& program : programs) {
        pids.push_back(children.Start(program.string()));
        ASSERT_NE(pids.back(), 0) << program;
    }

    quenvary::testing::TempFolder registryFolder;
    quenvary::platform::HostPlatform host(registryFolder.str());
    quenvary::registry::RegistryAccess registry(host.registry(), host.dialogs(), host.files(), "Quenvary");
    clsSysInfo sysInfo(host);
    ASSERT_TRUE(sysInfo.Initialise());
    ProcessList list(host, sysInfo, registry);
    const ProcessRows rows = list.RebuildRows();

    for (std::size_t i = 0; i < programs.size(); ++i) {
        SCOPED_TRACE(programs[i].string());
        const std::string id = std::to_string(pids[i]);
        const ProcessRow* found = nullptr;
        for (const ProcessRow& row : rows)
            if (row.id == id)
                found = &row;
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->name, programs[i].filename().string());
        EXPECT_EQ(found->path, fs::read_symlink("/proc/" + id + "/exe").string());
        EXPECT_EQ(found->path, programs[i].string()); // case and blanks kept
        EXPECT_EQ(found->threads, StatusField(pids[i], "Threads"));
        EXPECT_FALSE(found->workingSetKb.empty());
    }
}

TEST(ProcessListOnHost, SnapshotNamesTheExecutableWholeAndGivesTheParent) {
    quenvary::testing::TempFolder folder("quenvary-snap");
    const fs::path program = folder.path() / "a-rather-long-program-name";
    fs::copy_file("/bin/sleep", program);
    Children children;
    const pid_t pid = children.Start(program.string());
    ASSERT_NE(pid, 0);

    quenvary::testing::TempFolder registryFolder;
    quenvary::platform::HostPlatform host(registryFolder.str());
    const auto snapshot = host.processes().CreateToolhelp32Snapshot();
    ASSERT_TRUE(snapshot.has_value());
    bool seen = false;
    for (const auto& entry : *snapshot) {
        if (entry.th32ProcessID != static_cast<std::uint32_t>(pid))
            continue;
        seen = true;
        EXPECT_EQ(entry.szExeFile, "a-rather-long-program-name"); // status's Name stops at 15
        EXPECT_EQ(entry.th32ParentProcessID, static_cast<std::uint32_t>(::getpid()));
        EXPECT_EQ(entry.cntThreads, 1u);
    }
    EXPECT_TRUE(seen);
}

// The kernel's thread mark of a process (stat's flags, field 9); nothing once it has ended.
std::optional<bool> KernelThread(const std::string& pid) {
    std::ifstream in("/proc/" + pid + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return std::nullopt;
    std::istringstream fields(stat.substr(close + 1));
    std::string field;
    for (int i = 3; i <= 9 && fields >> field; ++i) {
    }
    return (std::stoull(field) & 0x00200000) != 0;
}

std::set<std::string> UserSpaceProcesses() {
    std::set<std::string> ids;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") == std::string::npos && KernelThread(name) == false)
            ids.insert(name);
    }
    return ids;
}

constexpr const char* kRootPid = "QUENVARY_TEST_ROOT_PID";
constexpr const char* kRootName = "QUENVARY_TEST_ROOT_NAME";
constexpr const char* kRootPath = "QUENVARY_TEST_ROOT_PATH";

// The list as an ordinary user sees it: run by the test below with the rights of nobody, told
// of a process of root and what its row shows, it starts a process of its own and checks both
// rows and that every user-space process has one.
TEST(ProcessListOnHost, AsAnOrdinaryUser) {
    const char* rootPid = std::getenv(kRootPid);
    const char* rootName = std::getenv(kRootName);
    const std::string rootPath = std::getenv(kRootPath) ? std::getenv(kRootPath) : "";
    if (!rootPid || !rootName || ::geteuid() == 0)
        GTEST_SKIP() << "runs as an ordinary user, started by AnOrdinaryUserSeesEveryProcess";
    quenvary::testing::TempFolder folder("quenvary-own");
    const std::string own = (folder.path() / "own-sleeper").string();
    fs::copy_file("/bin/sleep", own);
    Children children;
    const pid_t ownPid = children.Start(own);
    ASSERT_NE(ownPid, 0);

    quenvary::testing::TempFolder registryFolder;
    quenvary::platform::HostPlatform host(registryFolder.str());
    quenvary::registry::RegistryAccess registry(host.registry(), host.dialogs(), host.files(), "Quenvary");
    clsSysInfo sysInfo(host);
    ASSERT_TRUE(sysInfo.Initialise());
    ProcessList list(host, sysInfo, registry);
    const auto before = UserSpaceProcesses();
    const ProcessRows rows = list.RebuildRows();
    const auto after = UserSpaceProcesses();

    std::set<std::string> listed;
    const ProcessRow* rootRow = nullptr;
    const ProcessRow* ownRow = nullptr;
    for (const ProcessRow& row : rows) {
        listed.insert(row.id);
        if (row.id == rootPid)
            rootRow = &row;
        if (row.id == std::to_string(ownPid))
            ownRow = &row;
    }
    ASSERT_NE(rootRow, nullptr) << "root's process has no row";
    // Where its file cannot be seen: no path, and the kernel's name, not its command line's word.
    EXPECT_EQ(rootRow->name, rootName);
    EXPECT_EQ(rootRow->path, rootPath);
    EXPECT_EQ(KernelNamed(list, rootRow - rows.data()), rootPath.empty())
        << "the record does not tell where its name is from";
    EXPECT_EQ(rootRow->threads, "1");
    EXPECT_NE(rootRow->workingSetKb, "0");
    ASSERT_NE(ownRow, nullptr) << "the user's own process has no row";
    EXPECT_EQ(ownRow->name, "own-sleeper");
    EXPECT_FALSE(KernelNamed(list, ownRow - rows.data()));
    EXPECT_EQ(ownRow->path, own);
    for (const std::string& id : before)
        if (after.count(id)) {
            EXPECT_TRUE(listed.count(id)) << "process " << id << " has no row";
        }
}

// Started as root, the test above runs again with the rights of nobody, as CI runs as root.
TEST(ProcessListOnHost, AnOrdinaryUserSeesEveryProcess) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to start a process of root and to drop to nobody";
    quenvary::testing::TempFolder folder("quenvary-root");
    ::chmod(folder.str().c_str(), 0755);
    // A name with the characters the kernel escapes in status, longer than the kernel keeps.
    const std::string program = (folder.path() / "q\\v\nroot-sleeper-long").string();
    fs::copy_file("/bin/sleep", program);
    Children children;
    const pid_t rootPid = children.Start(program, "/usr/bin/firefox");
    ASSERT_NE(rootPid, 0);
    const std::string kernelName = fs::path(program).filename().string().substr(0, 15);

    // A copy of this test program that nobody may run, wherever the build lies.
    const std::string self = folder / "process_tests";
    fs::copy_file("/proc/self/exe", self);
    ::chmod(self.c_str(), 0755);
    // The right to trace any process shows root's file to nobody too.
    const struct {
        const char* rights;
        std::string name;
        std::string path;
    } ways[] = {
        {"", kernelName, ""},
        {"--inh-caps=+sys_ptrace --ambient-caps=+sys_ptrace", fs::path(program).filename().string(), program},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(*way.rights ? way.rights : "no capabilities");
        const std::string output = folder / "output";
        ::setenv(kRootPid, std::to_string(rootPid).c_str(), 1);
        ::setenv(kRootName, way.name.c_str(), 1);
        ::setenv(kRootPath, way.path.c_str(), 1);
        const std::string command =
            "setpriv --reuid=nobody --regid=nogroup --clear-groups " + std::string(way.rights) + " '" + self +
            "' --gtest_filter=ProcessListOnHost.AsAnOrdinaryUser > '" + output + "' 2>&1";
        const int status = std::system(command.c_str());
        ::unsetenv(kRootPid);
        ::unsetenv(kRootName);
        ::unsetenv(kRootPath);
        std::ifstream in(output);
        const std::string report((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(status, 0) << report;
        EXPECT_NE(report.find("[  PASSED  ] 1 test"), std::string::npos) << report;
    }
}

} // namespace
