// SPDX-License-Identifier: GPL-3.0-or-later
#include "process/ClsSysInfo.h"
#include "process/SystemInfo.h"

#include "platform/sim/SimPlatform.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace quenvary::process;
using namespace quenvary::platform;

namespace {

// Runs clsSysInfo, and for some figures cSystemInfo, against a simulated machine instead of a real
// one. Machine builds it from JSON; a test then changes its records through machine() and looks at
// the results and at what the simulation noted: buffer sizes asked for, message pumps, open
// handles and message boxes. Both objects work on the same simulation, so a changed record shows
// at the next query. Initialise has to come before the process list is usable, because
// LoadProcessArray does nothing until a platform of the NT family is recorded.
std::unique_ptr<SimPlatform> Machine(const std::string& json) {
    return SimPlatform::FromJson(json);
}

// An XP machine whose few processes show every way a row is made or dropped.
const char* const kXpMachine = R"({
  "version": { "majorVersion": 5, "minorVersion": 1, "buildNumber": 2600, "platformId": 2 },
  "shellVersion": { "majorVersion": 6, "minorVersion": 0, "buildNumber": 2900 },
  "processor": { "processorType": 586 },
  "memory": { "memoryLoad": 65, "totalPhys": 536331776, "availPhys": 187265024 },
  "desktop": { "left": 100, "top": 50, "right": 1380, "bottom": 1074 },
  "drives": {
    "C": { "totalBytes": 40007729152, "totalFreeBytes": 15308353536 },
    "D": { "totalBytes": 39990308864, "totalFreeBytes": 27180453888 },
    "E": { "totalBytes": 2621440, "totalFreeBytes": 1572864 }
  },
  "processes": [
    { "pid": 4, "exeName": "System", "openable": false, "workingSet": 237568 },
    { "pid": 100, "exeName": "explorer.exe", "modulePath": "C:\\WINDOWS\\Explorer.EXE", "workingSet": 18468864 },
    { "pid": 200, "exeName": "svchost.exe", "modulePath": "C:\\WINDOWS\\system32\\svchost.exe", "workingSet": 1536 },
    { "pid": 300, "exeName": "svchost.exe", "modulePath": "C:\\WINDOWS\\system32\\svchost.exe", "workingSet": 2560 },
    { "pid": 400, "exeName": "guard.exe", "modulePath": "C:\\guard.exe", "modulesReadable": false, "workingSet": 4096 },
    { "pid": 500, "exeName": "smss.exe", "modulePath": "smss.exe", "workingSet": 389120 },
    { "pid": 600, "exeName": "ghost.exe", "workingSet": 4096 },
    { "pid": 700, "exeName": "locked.exe", "modulePath": "C:\\x\\locked.exe" }
  ]
})";

const char* const kRefusal =
    "This application will not run on a non Windows NT machine!\r\nThis program will now close!";

// Rows count from 1, since row 0 of the table is left empty; column 1 holds the name.
std::vector<std::string> Names(const clsSysInfo& info) {
    std::vector<std::string> names;
    for (int row = 1; row <= info.iProcessCount(); ++row)
        names.push_back(info.sProcessInfo(row, 1));
    return names;
}

// Every process has a module path and a working set, so each one gets a row and the row count
// equals count. Identifiers start at 4, which keeps them apart from the zeros left in a buffer
// that was not filled.
std::vector<SimProcess> NumberedProcesses(int count) {
    std::vector<SimProcess> processes;
    for (int i = 1; i <= count; ++i) {
        SimProcess p;
        p.pid = static_cast<std::uint32_t>(i * 4);
        p.exeName = "p" + std::to_string(i) + ".exe";
        p.modulePath = "C:\\apps\\" + p.exeName;
        p.workingSet = 4096;
        processes.push_back(p);
    }
    return processes;
}

} // namespace

TEST(ClsSysInfo, InitialiseFillsEveryMember) {
    auto sim = Machine(kXpMachine);
    clsSysInfo info(*sim);

    ASSERT_TRUE(info.Initialise());
    EXPECT_EQ(info.iErrNo(), 0);
    // The description has this text from the start, even with no error, so only iErrNo tells
    // whether something failed.
    EXPECT_EQ(info.sErrDesc(), "Unspecified Error has occured");
    EXPECT_EQ(info.platformId(), 2u);
    EXPECT_EQ(info.sOSVersion(), "Windows XP  5.1 Build (2600)");
    EXPECT_EQ(info.sIEVersion(), "Internet Explorer 6.0.2900");
    EXPECT_EQ(info.sDeskTopSize(), "1380x1074"); // right and bottom, not width and height
    EXPECT_EQ(info.lTotalMemory(), 523762);      // 523761.5 KB, half to even
    EXPECT_EQ(info.iProcessCount(), 6);

    EXPECT_EQ(info.fMemoryInUse(), 65u);
    sim->machine().memory.memoryLoad = 80;
    EXPECT_EQ(info.fMemoryInUse(), 80u); // read anew, not kept
}

TEST(ClsSysInfo, ProcessRowsArePackedInTheSystemsOrder) {
    auto sim = Machine(kXpMachine);
    clsSysInfo info(*sim);
    ASSERT_TRUE(info.Initialise());

    // System refuses to open and guard.exe hides its modules: no rows for them. The two
    // copies of svchost keep one row each; smss.exe has no separator and keeps its whole
    // path; ghost.exe's path cannot be read; locked.exe's counters cannot be read.
    const struct {
        const char* name;
        const char* kb;
    } rows[] = {
        {"Explorer.EXE", "18036"}, {"svchost.exe", "2"},
        {"svchost.exe", "2"}, // 1.5 and 2.5 KB both give 2
        {"smss.exe", "380"},       {"", "4"},
        {"locked.exe", "0"},
    };
    ASSERT_EQ(info.iProcessCount(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(info.sProcessInfo(i + 1, 1), rows[i].name) << "row " << i + 1;
        EXPECT_EQ(info.sProcessInfo(i + 1, 2), rows[i].kb) << "row " << i + 1;
    }
    // guard.exe is opened but gets no row, so its handle has to be closed on the path that drops
    // it as well as on the normal one.
    EXPECT_EQ(sim->openProcessHandles(), 0);

    // Rows 0..N for the 8 identifiers returned: row 0, column 0 and the rows after the last
    // stored one stay empty; anything outside is a subscript error.
    EXPECT_EQ(info.processTable().rows(), 9u);
    for (int row : {0, 7, 8})
        for (int column : {0, 1, 2})
            EXPECT_EQ(info.sProcessInfo(row, column), "") << row << "," << column;
    EXPECT_EQ(info.sProcessInfo(3, 0), "");
    // Rows end at 8 and columns at 2, so 9 and 3 are the first values past each end. 32768 is one
    // more than a signed 16-bit number holds and must be refused in the same way.
    for (auto [row, column] :
         std::vector<std::pair<long, long>>{{9, 1}, {1, 3}, {-1, 1}, {1, -1}, {32768, 1}})
        EXPECT_THROW(info.sProcessInfo(row, column), std::out_of_range) << row << "," << column;
}

// Each identifier takes 4 bytes and the request doubles from 16 until the answer is smaller than
// the buffer. A full buffer cannot be told from a cut-off list: 8 processes fill 16 and then
// exactly 32 bytes, and only the request for 64 comes back with room left.
TEST(ClsSysInfo, IdentifierBufferGrowsUntilACallLeavesRoom) {
    const struct {
        int processes;
        std::vector<std::uint32_t> requests;
    } cases[] = {
        {0, {16}},
        {4, {16, 32}}, // 16 of 16 bytes fills the buffer, so it asks again
        {8, {16, 32, 64}},
        {24, {16, 32, 64, 128}},
        {50, {16, 32, 64, 128, 256}}, // stops at 256 with 200 bytes returned
    };
    for (const auto& c : cases) {
        auto sim = Machine(kXpMachine);
        sim->machine().processes = NumberedProcesses(c.processes);
        clsSysInfo info(*sim);
        ASSERT_TRUE(info.Initialise());

        EXPECT_EQ(sim->enumProcessesRequests(), c.requests) << c.processes << " processes";
        EXPECT_EQ(sim->pumpCount(), static_cast<int>(c.requests.size())) << "one pump per doubling";
        // One row more than there are identifiers, because row 0 is kept but unused; with no
        // processes the table still has that row.
        EXPECT_EQ(info.processTable().rows(), static_cast<std::size_t>(c.processes) + 1);
        EXPECT_EQ(info.iProcessCount(), c.processes);
        // With no processes row 0 is the last row, and its name is empty, not p0.exe.
        if (c.processes > 0) {
            EXPECT_EQ(info.sProcessInfo(c.processes, 1), "p" + std::to_string(c.processes) + ".exe");
        }
        EXPECT_EQ(sim->openProcessHandles(), 0);
    }
}

TEST(ClsSysInfo, EachEnumerationReplacesTheTable) {
    auto sim = Machine(kXpMachine);
    clsSysInfo info(*sim);
    ASSERT_TRUE(info.Initialise());
    ASSERT_EQ(info.iProcessCount(), 6);

    sim->machine().processes = NumberedProcesses(2);
    info.LoadProcessArray();
    EXPECT_EQ(Names(info), (std::vector<std::string>{"p1.exe", "p2.exe"}));
    // The table shrinks from 9 rows to 3, so no name of the earlier, longer list can remain behind
    // the new ones.
    EXPECT_EQ(info.processTable().rows(), 3u);

    // A failing query keeps the starting returned size of 96 bytes: 24 identifiers, all
    // left at 0, none of which opens.
    sim->machine().enumProcessesFails = true;
    // The simulation keeps the requests of all earlier enumerations, so the count taken here marks
    // where those of the failing run begin.
    const auto before = sim->enumProcessesRequests().size();
    info.LoadProcessArray();
    const std::vector<std::uint32_t> asked(sim->enumProcessesRequests().begin() + before,
                                           sim->enumProcessesRequests().end());
    // The size stays at 96 whatever is asked for, so 16, 32 and 64 count as full and 128 is the
    // first that leaves room. Without that growth past 96 the loop would not end.
    EXPECT_EQ(asked, (std::vector<std::uint32_t>{16, 32, 64, 128}));
    EXPECT_EQ(info.iProcessCount(), 0);
    EXPECT_EQ(info.processTable().rows(), 25u);
    EXPECT_EQ(info.sProcessInfo(24, 2), "");
    EXPECT_EQ(sim->openProcessHandles(), 0);
}

TEST(ClsSysInfo, DrivesByLetter) {
    // C: 38154 / 14599 MB; D: the used space is the byte difference rounded (12216), not the
    // difference of the rounded figures (12217); E: 2.5 and 1.5 MB both round to 2.
    const struct {
        const char* drive;
        int column;
        std::int64_t mb;
        int errNo;
    } cases[] = {
        {"C", DriveTotalSize, 38154, 0},  {"c:\\", DriveFreeSpace, 14599, 0},
        {"C:", DriveUsedSpace, 23555, 0}, {"D:\\", DriveTotalSize, 38138, 0},
        {"d", DriveTotalSize, 38138, 0},  {"D", DriveUsedSpace, 12216, 0},
        {"E", DriveTotalSize, 2, 0},      {"e", DriveFreeSpace, 2, 0},
        {"e", DriveUsedSpace, 1, 0},      {"F", DriveTotalSize, 0, 0},
        {"Z:\\", DriveFreeSpace, 0, 0},   {"c", 0, 0, 0},
        {"B", DriveTotalSize, 0, 1},      {"a", DriveTotalSize, 0, 1},
        {"", DriveTotalSize, 0, 1},       {"1", DriveTotalSize, 0, 1},
        {"[", DriveTotalSize, 0, 1},      {"\xC3\xA9", DriveTotalSize, 0, 1},
    };
    auto sim = Machine(kXpMachine);
    for (const auto& c : cases) {
        // A new object for each case, so that the error number of a refused letter cannot show up
        // in the next one.
        clsSysInfo info(*sim);
        ASSERT_TRUE(info.Initialise());
        EXPECT_EQ(info.GetDriveByLetter(c.drive, c.column), c.mb)
            << '"' << c.drive << "\" column " << c.column;
        EXPECT_EQ(info.iErrNo(), c.errNo) << '"' << c.drive << '"';
        EXPECT_EQ(info.sErrDesc(),
                  c.errNo == 1 ? "Invalid Drive Letter Assignment" : "Unspecified Error has occured");
    }

    clsSysInfo info(*sim);
    ASSERT_TRUE(info.Initialise());
    // Column 0 is answered with 0, but 4 lies past the last column and throws.
    EXPECT_THROW(info.GetDriveByLetter("C", 4), std::out_of_range);
}

// Initialise reads the shell library's version after the system's version and before the
// processes. A failure there therefore leaves sOSVersion filled, the table unbuilt and no
// enumeration request made.
TEST(ClsSysInfo, ShellLibraryVersionFailing) {
    auto sim = Machine(kXpMachine);
    sim->machine().shellVersion.reset();
    clsSysInfo info(*sim);

    EXPECT_FALSE(info.Initialise());
    EXPECT_EQ(info.iErrNo(), 2);
    EXPECT_EQ(info.sErrDesc(), "Class Failed to initialise");
    EXPECT_EQ(info.sIEVersion(), "");
    EXPECT_EQ(info.iProcessCount(), 0);
    EXPECT_TRUE(sim->enumProcessesRequests().empty());
    EXPECT_THROW(info.sProcessInfo(0, 0), std::out_of_range); // never built
    EXPECT_EQ(info.sOSVersion(), "Windows XP  5.1 Build (2600)");

    // The platform was recorded before the failure, so the next rebuild of the list runs.
    info.LoadProcessArray();
    // The list can be filled although Initialise returned false; the recorded platform decides,
    // not the success of the whole start.
    EXPECT_EQ(info.iProcessCount(), 6);

    // A later failing Initialise keeps the version text it had.
    sim->machine().shellVersion = DllVersionInfo{6, 0, 2900, {}};
    ASSERT_TRUE(info.Initialise());
    sim->machine().shellVersion.reset();
    EXPECT_FALSE(info.Initialise());
    EXPECT_EQ(info.sIEVersion(), "Internet Explorer 6.0.2900");
}

// The version query comes after the desktop, memory and drive steps, so their figures remain
// usable when it fails. The platform stays 0, and that is what keeps LoadProcessArray from running
// later.
TEST(ClsSysInfo, VersionRecordFailing) {
    auto sim = Machine(kXpMachine);
    sim->machine().version.reset();
    clsSysInfo info(*sim);

    EXPECT_FALSE(info.Initialise());
    EXPECT_EQ(info.iErrNo(), 2);
    EXPECT_EQ(info.platformId(), 0u);
    EXPECT_EQ(info.sOSVersion(), "");
    // The steps before the version query have run.
    EXPECT_EQ(info.sDeskTopSize(), "1380x1074");
    EXPECT_EQ(info.lTotalMemory(), 523762);
    EXPECT_EQ(info.GetDriveByLetter("C", DriveTotalSize), 38154);

    // No platform recorded: enumeration does nothing.
    info.LoadProcessArray();
    EXPECT_TRUE(sim->enumProcessesRequests().empty());
    EXPECT_THROW(info.sProcessInfo(0, 0), std::out_of_range);
}

TEST(ClsSysInfo, Windows9xIsRefusedAndTheProgramEnds) {
    for (std::uint32_t minor : {0u, 10u, 90u}) {
        auto sim = Machine(kXpMachine);
        sim->machine().version = OsVersionInfo{4, minor, 2222, VER_PLATFORM_WIN32_WINDOWS, {}};
        // The second argument is what Initialise calls on a Windows 9x platform. It gets the
        // simulation's dialogs and windows, so the box and the exit are recorded and control comes
        // back here for the checks.
        clsSysInfo info(*sim, RefuseInMessageBox(sim->dialogs(), sim->windows()));
        info.Initialise();

        ASSERT_EQ(sim->messageBoxes().size(), 1u) << "4." << minor;
        const RecordedMessageBox& box = sim->messageBoxes()[0];
        EXPECT_EQ(box.text, kRefusal);
        EXPECT_EQ(box.title, "Error");
        EXPECT_EQ(box.buttons, MessageBoxButtons::Ok);
        EXPECT_EQ(box.icon, MessageBoxIcon::Critical);
        EXPECT_EQ(sim->exitCode(), 0);
        EXPECT_TRUE(sim->enumProcessesRequests().empty());
        EXPECT_EQ(info.iProcessCount(), 0);
    }
}

TEST(ClsSysInfo, OnlyTheNtFamilyIsEnumerated) {
    auto sim = Machine(kXpMachine);
    // Before Initialise no platform is recorded, so the direct call asks for nothing and the table
    // has not even its empty row 0.
    clsSysInfo never(*sim);
    never.LoadProcessArray();
    EXPECT_TRUE(sim->enumProcessesRequests().empty());
    EXPECT_THROW(never.sProcessInfo(0, 0), std::out_of_range);

    // A platform that is neither family leaves the table and count as they were.
    clsSysInfo info(*sim);
    ASSERT_TRUE(info.Initialise());
    const auto requests = sim->enumProcessesRequests().size();
    sim->machine().version->platformId = 3;
    // Emptying the machine makes a wrongly run enumeration visible: the count would fall to 0
    // instead of staying at 6.
    sim->machine().processes.clear();
    ASSERT_TRUE(info.Initialise());
    EXPECT_EQ(info.platformId(), 3u);
    EXPECT_EQ(sim->enumProcessesRequests().size(), requests);
    EXPECT_EQ(info.iProcessCount(), 6);
    EXPECT_EQ(info.sProcessInfo(1, 1), "Explorer.EXE");
    EXPECT_TRUE(sim->messageBoxes().empty());
}

TEST(SystemInformation, MemoryBeyond32BitsIsCountedInFull) {
    auto sim = Machine(kXpMachine);
    // Both sizes are multiples of 4 GiB, so their low 32 bits are zero and a count cut to 32 bits
    // would give 0. In full, 24 GiB is 24 * 1048576 = 25165824 KB.
    sim->machine().memory.totalPhys = 24ull << 30; // 24 GiB
    sim->machine().memory.availPhys = 20ull << 30;
    clsSysInfo info(*sim);
    ASSERT_TRUE(info.Initialise());
    EXPECT_EQ(info.lTotalMemory(), 25165824);

    // This object needs no Initialise before its memory figures can be read.
    cSystemInfo system(*sim);
    EXPECT_EQ(system.MemoryTotal(), 25165824);
    EXPECT_EQ(system.MemoryFree(), 20971520);
}

TEST(SystemInformation, HostRecordsNameThemselves) {
    auto sim = Machine(kXpMachine);
    // The last field is a name of the record's own. When filled it takes the place of the Windows
    // name, and the shell library's and processor's names below work likewise; the version numbers
    // are still added after the first two.
    sim->machine().version = OsVersionInfo{6, 1, 0, VER_PLATFORM_WIN32_NT, "Debian GNU/Linux 12 (bookworm)"};
    sim->machine().shellVersion = DllVersionInfo{2, 74, 6, "GLib"};
    sim->machine().processor = ProcessorInfo{8664, "AMD Ryzen 7 5800X 8-Core Processor"};

    clsSysInfo info(*sim);
    ASSERT_TRUE(info.Initialise());
    EXPECT_EQ(info.sOSVersion(), "Debian GNU/Linux 12 (bookworm)  6.1 Build (0)");
    EXPECT_EQ(info.sIEVersion(), "GLib 2.74.6");
    // The record still gives the NT platform id, so a host under another name has its processes
    // enumerated all the same.
    EXPECT_EQ(info.iProcessCount(), 6);

    cSystemInfo system(*sim);
    // The trailing blank belongs to the result, so a caller that joins this with WinVersion needs
    // no separator.
    EXPECT_EQ(system.WinName(), "Debian GNU/Linux 12 (bookworm) ");
    EXPECT_EQ(system.WinVersion(), "6.1 (Build 0)");
    EXPECT_EQ(system.CPUVersion(), "AMD Ryzen 7 5800X 8-Core Processor");
    EXPECT_EQ(system.IEVersion(), "GLib 2.74.6");
}
