// A Windows program under Wine on the host, as the process page sees it: its row, its details
// and what the lookup is told of it, without Wine installed: a process started under a
// loader-like name with a Windows path as its argument, in a made-up prefix.
#include "process/ClsSysInfo.h"
#include "process/FileVersion.h"
#include "process/OnlineLookup.h"
#include "process/ProcessList.h"

#include "platform/host/HostPlatform.h"
#include "registry/RegistryAccess.h"

#include <gtest/gtest.h>

#include "platform/host/MadeUpWinePrefix.h"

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

} // namespace
} // namespace quenvary::process
