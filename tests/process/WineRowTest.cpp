// SPDX-License-Identifier: GPL-3.0-or-later
// A Windows program under Wine on the host, as the process page sees it: its row, its details
// and what the lookup is told of it, without Wine installed: a process started under a
// loader-like name with a Windows path as its argument, in a made-up prefix.
#include "process/ClsSysInfo.h"
#include "process/FileVersion.h"
#include "process/OnlineLookup.h"
#include "process/ProcessList.h"
#include "process/ProcessTermination.h"

#include "platform/host/HostPlatform.h"
#include "registry/RegistryAccess.h"

#include <gtest/gtest.h>

#include "platform/host/MadeUpWinePrefix.h"

#include <filesystem>
#include <sys/wait.h>

namespace quenvary::process {
namespace {

TEST(WineRow, RowDetailsAndLookupComeFromTheExe) {
    const hosttest::MadeUpWinePrefix wine;
    const std::string loader = QUENVARY_WINE_LOADER;
    const hosttest::ScopedEnv prefix("WINEPREFIX", wine.prefix());
    hosttest::Child child(loader, {"C:\\Program Files\\Sample Works\\english64.exe"});
    ASSERT_TRUE(child.WaitForExec(loader));

    testing::TempFolder registryFolder;
    platform::HostPlatform host(registryFolder.str());
    registry::RegistryAccess registry(host.registry(), host.dialogs(), host.files(), "Quenvary");
    clsSysInfo sysInfo(host);
    ASSERT_TRUE(sysInfo.Initialise());
    ProcessList list(host, sysInfo, registry);
    const ProcessRows rows = list.RebuildRows();
    const auto row = std::find_if(rows.begin(), rows.end(),
                                  [&](const ProcessRow& r) { return r.id == std::to_string(child.pid()); });
    ASSERT_NE(row, rows.end());
    EXPECT_EQ(row->name, "english64.exe");
    EXPECT_EQ(row->path, wine.program());

    FileVersionReader reader(host.files());
    const FileVersionRecord record = reader.GetFileVersionRecord(row->path);
    EXPECT_EQ(record.CompanyName, "Quenvary Test Works");
    EXPECT_EQ(record.FileDescription, "Sample tool, 64-bit");
    EXPECT_EQ(record.FileVersion, "1.2.3.4");

    const LookupFileFacts facts{host.files().GetFileSize(row->path), record.CompanyName,
                                record.FileDescription, record.FileVersion};
    EXPECT_EQ(SingleProcessAddress("https://lookup.example.org", row->name, facts),
              "https://lookup.example.org/info.asp?fname=english64.exe&sz=3072&faname=Quenvary%20Test%20Works"
              "&fdesc=Sample%20tool%2C%2064-bit&ver=1.2.3.4&s=2");
}

// True once the child has ended; it is left for its owner to reap.
bool Ended(pid_t pid) {
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == pid;
}

// Ending a Windows program by name ends the process that runs it, never one that only names it:
// here a process whose prefix holds a file of the same name that is no Windows program.
TEST(WineRow, EndingByNameEndsOnlyTheProcessThatRunsTheProgram) {
    const std::string loader = QUENVARY_WINE_LOADER;
    const std::string program = "C:\\Program Files\\Sample Works\\english64.exe";
    // By name alone, and with the row's own identifier naming the poser: neither reaches it.
    for (const bool poserIsTheRow : {false, true}) {
        SCOPED_TRACE(poserIsTheRow ? "the poser's identifier given" : "by name");
        const hosttest::MadeUpWinePrefix wine;
        const hosttest::MadeUpWinePrefix posing;
        std::filesystem::copy_file("/bin/sleep", posing.program(),
                                   std::filesystem::copy_options::overwrite_existing);
        std::optional<hosttest::Child> real;
        std::optional<hosttest::Child> poser;
        {
            const hosttest::ScopedEnv prefix("WINEPREFIX", wine.prefix());
            real.emplace(loader, std::vector<std::string>{program});
        }
        {
            const hosttest::ScopedEnv prefix("WINEPREFIX", posing.prefix());
            poser.emplace(loader, std::vector<std::string>{program});
        }
        ASSERT_TRUE(real->WaitForExec(loader));
        ASSERT_TRUE(poser->WaitForExec(loader));

        testing::TempFolder registryFolder;
        platform::HostPlatform host(registryFolder.str());
        ProcessTermination termination(host, host.dialogs(), {});
        termination.EndProcessesNamed("english64.exe", poserIsTheRow ? static_cast<std::uint32_t>(poser->pid()) : 0);
        EXPECT_TRUE(Ended(real->pid()));
        EXPECT_FALSE(Ended(poser->pid())) << "the poser was ended";
    }
}

} // namespace
} // namespace quenvary::process
