// SPDX-License-Identifier: GPL-3.0-or-later
// The system-information object on the real Linux machine, checked against /proc.
#include "process/ClsSysInfo.h"

#include "platform/host/HostPlatform.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

using namespace quenvary::process;

namespace {

// Gives the total in KB, or -1 when /proc/meminfo cannot be opened or has no such line, which no
// real total can equal.
std::int64_t MemTotalKb() {
    std::ifstream meminfo("/proc/meminfo");
    std::string line;
    while (std::getline(meminfo, line))
        if (line.rfind("MemTotal:", 0) == 0) {
            // "MemTotal:" is nine characters long, so the text from index 9 holds the padding, the
            // number and the unit; the extraction skips the spaces and stops after the digits.
            std::istringstream fields(line.substr(9));
            std::int64_t kb = -1;
            fields >> kb;
            return kb;
        }
    return -1;
}


} // namespace

TEST(ClsSysInfoOnHost, ListsThisProcessAndTheRealMemory) {
    quenvary::testing::TempFolder registry;
    ASSERT_FALSE(registry.path().empty());
    quenvary::platform::HostPlatform host(registry.path());
    clsSysInfo info(host);

    ASSERT_TRUE(info.Initialise()) << info.sErrDesc();
    EXPECT_EQ(info.iErrNo(), 0);
    EXPECT_EQ(info.lTotalMemory(), MemTotalKb()); // MemTotal is whole KB, so it comes back exactly
    EXPECT_EQ(info.sIEVersion().rfind("Internet Explorer", 0), std::string::npos) << info.sIEVersion();

    // The link names the file that is really running, so the name does not depend on how the test
    // was started.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").filename().string();
    ASSERT_FALSE(self.empty());
    ASSERT_GT(info.iProcessCount(), 0);
    bool listed = false;
    // Rows count from 1 up to and including iProcessCount(). The name is compared first, so column
    // 2 is parsed as a number only in a row that matches.
    for (int row = 1; row <= info.iProcessCount() && !listed; ++row)
        listed = info.sProcessInfo(row, 1) == self && std::stoll(info.sProcessInfo(row, 2)) > 0;
    EXPECT_TRUE(listed) << self << " is not in the table of " << info.iProcessCount() << " processes";

    // The root file system stands as drive C.
    EXPECT_GT(info.GetDriveByLetter("C", DriveTotalSize), 0);
}
