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
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

using namespace quenvary::process;
namespace fs = std::filesystem;

namespace {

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
    pid_t Start(const std::string& program) {
        std::vector<std::string> args = {program, "60"};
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

} // namespace
