// SPDX-License-Identifier: GPL-3.0-or-later
#include "HostTestSupport.h"

#include "platform/host/HostSystem.h"
#include "platform/host/HostWindows.h"

#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cctype>

namespace quenvary::platform::host {
namespace {

using hosttest::KbFigure;
using hosttest::ReadWhole;

// Free memory moves all the time, so the reading under test is taken between two independent ones
// and must lie within their range, widened by a slack. The totals are compared exactly.
TEST(HostMemory, PhysicalAndSwapFiguresComeFromMeminfo) {
    HostMemory memory;
    const auto availBefore = KbFigure("/proc/meminfo", "MemAvailable").value() * 1024;
    const MemoryStatus status = memory.GlobalMemoryStatus();
    const auto availAfter = KbFigure("/proc/meminfo", "MemAvailable").value() * 1024;

    EXPECT_EQ(status.totalPhys, KbFigure("/proc/meminfo", "MemTotal").value() * 1024);
    EXPECT_EQ(status.totalPageFile, KbFigure("/proc/meminfo", "SwapTotal").value() * 1024);
    EXPECT_LE(status.availPageFile, status.totalPageFile);
    // 64 MiB. It is added to the reading in the lower check instead of being taken from the bound,
    // because an unsigned subtraction could wrap round.
    const std::uint64_t slack = 64u << 20;
    EXPECT_GE(status.availPhys + slack, std::min(availBefore, availAfter));
    EXPECT_LE(status.availPhys, std::max(availBefore, availAfter) + slack);
    // Worked out again from the same snapshot's figures, so this check is exact and needs no
    // slack.
    EXPECT_EQ(status.memoryLoad, MemoryLoadPercent(status.totalPhys, status.availPhys));
    EXPECT_LE(status.memoryLoad, 100u);
}

// The expected load is 100 less the free percentage rounded down: 999 of 1000 free gives 99 and so
// 1, and 1 of 3 free gives 33 and so 67. A total of zero must give 0 without a division, and more
// free than the total must give 0 and not wrap.
TEST(HostMemory, LoadIsRoundedAsWindowsRoundsIt) {
    struct Case {
        std::uint64_t total, avail;
        std::uint32_t load;
    };
    const Case cases[] = {
        {1000, 1000, 0},
        {1000, 0, 100},
        {1000, 999, 1}, // 99.9% free still counts 1% in use
        {1000, 1, 100},
        {1000, 500, 50},
        {3, 1, 67}, // 33.3% free: 67% in use
        {0, 0, 0},
        {1000, 2000, 0},                                      // nothing known; avail past total
        {std::uint64_t{1} << 63, std::uint64_t{1} << 62, 50}, // avail * 100 passes 64 bits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.total) + " " + std::to_string(c.avail));
        EXPECT_EQ(MemoryLoadPercent(c.total, c.avail), c.load);
    }
}

// Checks the figures first under the limit the process started with, then under a lowered one.
TEST(HostMemory, VirtualFiguresAreThisProcessAddressSpace) {
    HostMemory memory;
    rlimit original{};
    ASSERT_EQ(::getrlimit(RLIMIT_AS, &original), 0);

    const auto usedBefore = KbFigure("/proc/self/status", "VmSize").value() * 1024;
    MemoryStatus status = memory.GlobalMemoryStatus();
    const auto usedAfter = KbFigure("/proc/self/status", "VmSize").value() * 1024;
    // The soft limit is the total when there is one; without it the total is the fixed size of the
    // user address space.
    const std::uint64_t expectedTotal =
        original.rlim_cur == RLIM_INFINITY ? HostMemory::kUserAddressSpace : original.rlim_cur;
    EXPECT_EQ(status.totalVirtual, expectedTotal);
    // The used size is worked back from the two figures, as VmSize is the only independent
    // measure. Free space above the total would wrap to a huge number here.
    const std::uint64_t used = status.totalVirtual - status.availVirtual;
    const std::uint64_t slack = 256u << 20;
    EXPECT_GE(used + slack, std::min(usedBefore, usedAfter));
    EXPECT_LE(used, std::max(usedBefore, usedAfter) + slack);

    // A limit on the address space is the total. It is set above what the process already
    // holds (the sanitizers reserve terabytes), so nothing else in the test feels it.
    const rlim_t limit = (std::uint64_t{100} << 40);
    // A soft limit may not exceed the hard one, so setrlimit would fail. The checks above have
    // already run by this point.
    if (original.rlim_max != RLIM_INFINITY && original.rlim_max < limit)
        GTEST_SKIP() << "the hard limit does not allow the check";
    // Only the soft limit changes. The hard limit stays as it was, since an unprivileged process
    // that lowers it cannot raise it again.
    rlimit lowered = original;
    lowered.rlim_cur = limit;
    ASSERT_EQ(::setrlimit(RLIMIT_AS, &lowered), 0);
    // Taken while the lowered limit holds; the old limit is back before the results are checked.
    status = memory.GlobalMemoryStatus();
    ::setrlimit(RLIMIT_AS, &original);
    EXPECT_EQ(status.totalVirtual, limit);
    // Strictly less, because the running process already occupies part of the address space.
    EXPECT_LT(status.availVirtual, limit);
}

TEST(HostSystem, VersionComesFromTheKernelAndOsRelease) {
    HostSystem system;
    const auto version = system.GetVersionEx();
    ASSERT_TRUE(version.has_value());
    EXPECT_EQ(version->platformId, VER_PLATFORM_WIN32_NT);

    utsname names{};
    ASSERT_EQ(::uname(&names), 0);
    const std::string release = names.release;
    // The three numbers must open the kernel's release text: 6, 8 and 0 match "6.8.0-45-generic",
    // whose tail is not compared.
    const std::string expectedStart = std::to_string(version->majorVersion) + "." +
                                      std::to_string(version->minorVersion) + "." +
                                      std::to_string(version->buildNumber);
    EXPECT_EQ(release.substr(0, expectedStart.size()), expectedStart) << release;
    EXPECT_GE(version->majorVersion, 2u);

    ASSERT_TRUE(version->osName.has_value());
    std::string osRelease = ReadWhole("/etc/os-release");
    // ReadWhole gives an empty string for a file it cannot open, so this falls back to the second
    // place, and the branch below handles a system with neither.
    if (osRelease.empty())
        osRelease = ReadWhole("/usr/lib/os-release");
    if (osRelease.empty()) {
        EXPECT_EQ(*version->osName, "Linux");
    } else {
        // The name is the PRETTY_NAME line's text, without its quotes.
        const std::size_t at = osRelease.find("PRETTY_NAME=");
        // Must stop the test here, as substr throws when it starts at npos.
        ASSERT_NE(at, std::string::npos);
        const std::string line = osRelease.substr(at, osRelease.find('\n', at) - at);
        // The line also holds the key and perhaps quotes, so the name is looked for inside it. An
        // empty name would be found in any line and a quoted one could match too, hence the two
        // checks that follow.
        EXPECT_NE(line.find(*version->osName), std::string::npos) << line;
        EXPECT_FALSE(version->osName->empty());
        EXPECT_EQ(version->osName->find('"'), std::string::npos);
    }
}

TEST(HostSystem, LibraryVersionIsTheToolkitItWasBuiltWith) {
    HostSystem system;
    const auto version = system.DllGetVersion();
    ASSERT_TRUE(version.has_value());
    EXPECT_EQ(version->libraryName, "Qt");
    const std::string text = std::to_string(version->majorVersion) + "." +
                             std::to_string(version->minorVersion) + "." +
                             std::to_string(version->buildNumber);
    // QT_VERSION_STR is fixed when this test is compiled, and the build number stands for its
    // third part.
    EXPECT_EQ(text, QT_VERSION_STR);
}

TEST(HostSystem, ProcessorIsNamedByCpuinfo) {
    HostSystem system;
    const ProcessorInfo info = system.GetSystemInfo();
    utsname names{};
    ASSERT_EQ(::uname(&names), 0);
    // On other machines the processor type is left unchecked.
    if (std::string(names.machine) == "x86_64") {
        EXPECT_EQ(info.processorType, 8664u);
    }

    std::optional<std::string> model;
    std::ifstream cpuinfo("/proc/cpuinfo");
    for (std::string line; std::getline(cpuinfo, line);) {
        // The first such line is enough; the file repeats it for further processors.
        if (line.rfind("model name", 0) == 0) {
            // Skips the colon and the blanks after it, so "model name : Some CPU" gives "Some
            // CPU".
            const std::size_t start = line.find_first_not_of(" \t", line.find(':') + 1);
            model = line.substr(start, line.find_last_not_of(" \t") + 1 - start);
            break;
        }
    }
    // Some architectures list no model name, and there the kernel's machine name is expected.
    EXPECT_EQ(info.processorName, model.value_or(names.machine));
}

TEST(HostSystem, DriveCIsTheRootFileSystem) {
    HostSystem system;
    struct statvfs fs {};
    ASSERT_EQ(::statvfs("/", &fs), 0);
    // Block counts are in units of f_frsize. Widening before the multiplication keeps the product
    // in 64 bits.
    const std::uint64_t total = std::uint64_t{fs.f_blocks} * fs.f_frsize;
    const std::uint64_t free = std::uint64_t{fs.f_bfree} * fs.f_frsize;

    // The letter's case and the closing backslash make no difference.
    for (const char* root : {"C:\\", "c:\\", "c:"}) {
        SCOPED_TRACE(root);
        const auto space = system.GetDiskFreeSpaceEx(root);
        ASSERT_TRUE(space.has_value());
        EXPECT_EQ(space->totalBytes, total);
        // Other writers change the free space between the two readings.
        const std::uint64_t slack = 256u << 20;
        EXPECT_LE(space->totalFreeBytes, total);
        EXPECT_GE(space->totalFreeBytes + slack, free);
        EXPECT_LE(space->totalFreeBytes, free + slack);
    }
    // Refused are other drive letters, an empty name, a letter without its colon, a folder below
    // the root, a digit and a doubled letter.
    for (const char* other : {"D:\\", "z:\\", "B:\\", "", "C", "C:\\Windows", "1:\\", "CC:\\"}) {
        SCOPED_TRACE(other);
        EXPECT_FALSE(system.GetDiskFreeSpaceEx(other).has_value());
    }
}

TEST(HostSystem, DriveCGivesTheSpaceAvailableToTheCaller) {
    HostSystem system;
    const auto space = system.GetDiskFreeSpaceEx("C:\\");
    ASSERT_TRUE(space.has_value());
    // Blocks kept back for the administrator are free but not available.
    EXPECT_LE(space->freeBytesAvailable, space->totalFreeBytes);
    struct statvfs fs {};
    ASSERT_EQ(::statvfs("/", &fs), 0);
    // f_bavail leaves out the reserved blocks that f_bfree counts.
    const std::uint64_t available = std::uint64_t{fs.f_bavail} * fs.f_frsize;
    const std::uint64_t slack = 256u << 20;
    EXPECT_GE(space->freeBytesAvailable + slack, available);
    EXPECT_LE(space->freeBytesAvailable, available + slack);
}

TEST(HostSystem, ProcessorCountersFollowTheRealMachine) {
    HostSystem system;
    const auto processors = system.NtQueryProcessorCount();
    ASSERT_TRUE(processors.has_value());
    EXPECT_GE(*processors, 1u);
    // Every processor online has its own line in /proc/stat.
    const std::string stat = ReadWhole("/proc/stat");
    std::uint32_t lines = 0;
    // The summary line "cpu" opens the file with no line break before it, so the search passes it
    // by. Four characters past the break comes the processor's number, and the digit test accepts
    // only such lines.
    for (std::size_t at = stat.find("\ncpu"); at != std::string::npos; at = stat.find("\ncpu", at + 1))
        lines += std::isdigit(static_cast<unsigned char>(stat[at + 4])) ? 1 : 0;
    EXPECT_EQ(*processors, lines);

    const auto time0 = system.NtQuerySystemTime();
    // The idle readings are taken inside the two time readings, so the idle interval cannot be the
    // longer one merely through the order of the calls. Swapping them would make the last check
    // unreliable.
    const auto idle0 = system.NtQueryIdleTime();
    ASSERT_TRUE(time0 && idle0);
    ::usleep(200'000);
    const auto idle1 = system.NtQueryIdleTime();
    const auto time1 = system.NtQuerySystemTime();
    ASSERT_TRUE(time1 && idle1);
    EXPECT_GE(*time1 - *time0, 2'000'000u); // 200 ms in units of 100 ns
    EXPECT_GE(*idle1, *idle0);
    // No processor is idle for longer than the interval, give or take a clock tick each.
    const std::uint64_t tick = 10'000'000u / static_cast<std::uint64_t>(::sysconf(_SC_CLK_TCK));
    EXPECT_LE(*idle1 - *idle0, *processors * (*time1 - *time0 + tick));
}

TEST(HostSystem, DesktopIsThePrimaryScreen) {
    // Without the window's reader there is no screen, whatever the toolkit has.
    EXPECT_EQ(HostSystem().GetDesktopWindowRect().right, 0);
    HostSystem system(&PrimaryScreenRect);
    // The empty rectangle can be checked only while no application exists, and an earlier test in
    // the same process may have made one.
    if (!QCoreApplication::instance()) {
        const Rect none = system.GetDesktopWindowRect();
        EXPECT_EQ(none.right, 0);
        EXPECT_EQ(none.bottom, 0);
    }
    // QGuiApplication keeps referring to argc and argv, so they are declared before it and outlive
    // it.
    int argc = 1;
    char name[] = "host_tests";
    char* argv[] = {name, nullptr};
    std::unique_ptr<QGuiApplication> app;
    // Qt allows one application object per process, so an existing one is used and not owned here.
    if (!QCoreApplication::instance())
        app = std::make_unique<QGuiApplication>(argc, argv);
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect g = screen->geometry();
    ASSERT_GT(g.width(), 0);
    const Rect desktop = system.GetDesktopWindowRect();
    EXPECT_EQ(desktop.left, g.x());
    EXPECT_EQ(desktop.top, g.y());
    // The right and bottom edges lie one past the last pixel: a screen 1920 wide at x 0 gives
    // 1920, where QRect::right() would give 1919.
    EXPECT_EQ(desktop.right, g.x() + g.width());
    EXPECT_EQ(desktop.bottom, g.y() + g.height());
}

TEST(HostSystem, ApplicationFolderHoldsTheExecutable) {
    HostSystem system;
    EXPECT_EQ(system.PathSeparator(), '/');
    const std::string folder = system.ApplicationFolder();
    const std::string exe = hosttest::LinkTarget("/proc/self/exe").value();
    // Joining the folder and the file name must give back the link's target exactly, so the folder
    // is expected without a closing slash.
    EXPECT_EQ(folder + "/" + std::filesystem::path(exe).filename().string(), exe);
}

} // namespace
} // namespace quenvary::platform::host
