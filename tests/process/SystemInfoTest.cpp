// SPDX-License-Identifier: GPL-3.0-or-later
#include "process/SystemInfo.h"
#include "process/ClsSysInfo.h"

#include "platform/sim/SimPlatform.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace quenvary::process;
using namespace quenvary::platform;

namespace {

// Checks the system description taken from a simulated machine: Windows name and version,
// processor, browser version and memory. Each test builds its machine from this JSON, changes what
// it needs and only then creates the object under test, because the figures are fixed at creation.
// One test also runs clsSysInfo on the same machine, to pin down where the two classes word the
// system's name differently.
const char* const kMachine = R"({
  "version": { "majorVersion": 5, "minorVersion": 1, "buildNumber": 2600, "platformId": 2 },
  "shellVersion": { "majorVersion": 6, "minorVersion": 0, "buildNumber": 2900 },
  "processor": { "processorType": 586 },
  "memory": { "totalPhys": 536331776, "availPhys": 187265536,
              "totalVirtual": 2147352576, "availVirtual": 2106824192 },
  "processes": []
})";

} // namespace

TEST(cSystemInfo, NamesTheSystemTheSameWayAsTheProcessManager) {
    // The trailing spaces in winName are part of the result. osVersion is a name, one space and
    // the version, which explains the double space after "Windows XP" and the leading one for 5.2,
    // where the name is empty.
    const struct {
        OsVersionInfo version;
        const char* winName;
        const char* winVersion;
        const char* osVersion; // clsSysInfo's finer name
    } cases[] = {
        {{5, 1, 2600, 2, {}}, "Windows XP ", "5.1 (Build 2600)", "Windows XP  5.1 Build (2600)"},
        {{5, 2, 3790, 2, {}}, "Windows 2000 ", "5.2 (Build 3790)", " 5.2 Build (3790)"}, // Server 2003
        {{4, 0, 1381, 2, {}}, "Windows NT ", "4.0 (Build 1381)", "Windows NT 4  4.0 Build (1381)"},
        {{6, 0, 6000, 2, {}},
         "Windows Unknown Version",
         "6.0 (Build 6000)",
         "Windows Unknown Version 6.0 Build (6000)"},
    };
    for (const auto& c : cases) {
        auto sim = SimPlatform::FromJson(kMachine);
        // This must come before the objects below are created; cSystemInfo would not notice a
        // later change.
        sim->machine().version = c.version;

        cSystemInfo system(*sim);
        EXPECT_EQ(system.WinName(), c.winName);
        EXPECT_EQ(system.WinVersion(), c.winVersion);

        clsSysInfo info(*sim);
        // The name is read only after Initialise has succeeded. A failure here ends the whole
        // test, including the cases still to come.
        ASSERT_TRUE(info.Initialise());
        EXPECT_EQ(info.sOSVersion(), c.osVersion);
    }
}

TEST(cSystemInfo, FiguresAreTakenOnceAtCreation) {
    auto sim = SimPlatform::FromJson(kMachine);
    const cSystemInfo system(*sim);

    EXPECT_EQ(system.CPUVersion(), "Intel Pentium");
    EXPECT_EQ(system.IEVersion(), "Internet Explorer 6.0.2900");
    // Bytes are divided by 1024 and an exact half goes to the even neighbour: 536331776 / 1024 =
    // 523761.5 gives 523762, but 182876.5 gives 182876. Rounding halves up or cutting them off
    // would fail one of these lines.
    EXPECT_EQ(system.MemoryTotal(), 523762); // 523761.5
    EXPECT_EQ(system.MemoryFree(), 182876);  // 182876.5
    EXPECT_EQ(system.VirtualMemoryTotal(), 2097024);
    EXPECT_EQ(system.VirtualMemoryFree(), 2057446); // 2057445.5

    // A fresh reading would now give 1048576, so the unchanged 523762 proves that the stored
    // figure is returned.
    sim->machine().memory.totalPhys = 1ull << 30;
    sim->machine().processor.processorType = 486;
    EXPECT_EQ(system.MemoryTotal(), 523762);
    EXPECT_EQ(system.CPUVersion(), "Intel Pentium");
}

TEST(cSystemInfo, FailedQueriesGiveZeros) {
    auto sim = SimPlatform::FromJson(kMachine);
    // Without a version or shell version those queries have nothing to return. The object is still
    // created, with zeros in the numbers and the unknown name.
    sim->machine().version.reset();
    sim->machine().shellVersion.reset();
    // This is no failed query: the processor type is there, but it has no name, so the text is
    // "(unknown)".
    sim->machine().processor.processorType = 8664;

    const cSystemInfo system(*sim);
    EXPECT_EQ(system.WinName(), "Windows Unknown Version");
    EXPECT_EQ(system.WinVersion(), "0.0 (Build 0)");
    EXPECT_EQ(system.IEVersion(), "Internet Explorer 0.0.0");
    EXPECT_EQ(system.CPUVersion(), "(unknown)");
}
