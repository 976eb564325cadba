// SPDX-License-Identifier: GPL-3.0-or-later
#include "SimTestMachine.h"
#include "platform/sim/SimPlatform.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

using namespace quenvary::platform;
using simtest::MachineJson;

namespace {

// The directory comes from a macro the build has to define as a string literal. The slash is added
// here, and nothing checks that the file exists, so a wrong name only shows up when
// FromFixtureFile throws.
std::string ShippedFixture(const char* name) {
    return std::string(QUENVARY_DATA_FIXTURES_DIR) + "/" + name;
}

// The message of the error a fixture raises; empty when it loads.
std::string LoadError(const std::string& json) {
    // Only std::runtime_error is turned into text. An exception of another kind leaves this
    // function and fails the calling test, so the error type is part of what the loader has to
    // keep.
    try {
        SimPlatform::FromJson(json);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    // An empty result cannot pass for a refusal: the fragments looked for are all non-empty, and
    // the "fixture: " prefix is missing too, so a bad fixture that loads fails both checks in the
    // caller.
    return {};
}

} // namespace

// Each row pairs a fixture file with the figures its version and shell records must give, in the
// order of the two declarations in the struct. A new machine needs only a new row, as long as it
// also meets the checks below that are the same for every row, such as the processor type and a
// drive C.
TEST(SimFixture, ShippedMachinesLoadWithTheirVersionRecords) {
    const struct {
        const char* file;
        std::uint32_t major, minor, build, platformId;
        std::uint32_t shellMajor, shellMinor, shellBuild;
    } cases[] = {
        {"winxp.json", 5, 1, 2600, 2, 6, 0, 2900},
        {"win98.json", 4, 10, 2222, 1, 5, 0, 2920},
    };
    for (const auto& c : cases) {
        // The trace adds the file name to any failure in this pass, since the checks below do not
        // print it themselves.
        SCOPED_TRACE(c.file);
        // The pointer is declared outside the assertion because the macro runs its statement in a
        // block of its own, and the machine is needed afterwards. If loading throws, the assertion
        // leaves the whole test and the later rows are not tried.
        std::unique_ptr<SimPlatform> sim;
        ASSERT_NO_THROW(sim = SimPlatform::FromFixtureFile(ShippedFixture(c.file)));
        const auto version = sim->system().GetVersionEx();
        // This has to be an assertion that stops the test, because the lines below read through
        // the optional.
        ASSERT_TRUE(version.has_value());
        EXPECT_EQ(version->majorVersion, c.major);
        EXPECT_EQ(version->minorVersion, c.minor);
        EXPECT_EQ(version->buildNumber, c.build);
        EXPECT_EQ(version->platformId, c.platformId);
        EXPECT_FALSE(version->osName.has_value()); // the Windows naming tables apply
        const auto shell = sim->system().DllGetVersion();
        ASSERT_TRUE(shell.has_value());
        EXPECT_EQ(shell->majorVersion, c.shellMajor);
        EXPECT_EQ(shell->minorVersion, c.shellMinor);
        EXPECT_EQ(shell->buildNumber, c.shellBuild);
        EXPECT_EQ(sim->system().GetSystemInfo().processorType, 586u);
        EXPECT_TRUE(sim->system().GetDiskFreeSpaceEx("C:\\").has_value());
        const MemoryStatus m = sim->memory().GlobalMemoryStatus();
        EXPECT_LE(m.availPhys, m.totalPhys);
        // Without this check a machine with no memory at all would pass, as 0 free is not above 0
        // total.
        EXPECT_GT(m.totalPhys, 0u);
    }
}

TEST(SimFixture, WindowsXpMachineLooksAsOnWindows) {
    auto sim = SimPlatform::FromFixtureFile(ShippedFixture("winxp.json"));
    const MemoryStatus m = sim->memory().GlobalMemoryStatus();
    // The exact byte counts are compared, not rounded sizes: 536330240 is 512 MiB less 528 KiB,
    // and 2147352576 is 2 GiB less 128 KiB.
    EXPECT_EQ(m.totalPhys, 536330240u);
    EXPECT_EQ(m.totalVirtual, 2147352576u);
    const Rect desktop = sim->system().GetDesktopWindowRect();
    EXPECT_EQ(desktop.right, 1024);
    EXPECT_EQ(desktop.bottom, 768);

    // The idle and system processes, and the guarded service, refuse to be opened.
    auto& api = sim->processes();
    // A refused open gives the handle 0, so there is nothing to close in this loop. The identifier
    // is printed on failure to tell which of the three was opened.
    for (std::uint32_t pid : {0u, 4u, 1404u})
        EXPECT_EQ(api.OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, false, pid), 0u) << pid;

    // smss.exe reports its path in the kernel's own form.
    const HANDLE smss = api.OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, false, 556);
    // The calls below need a real handle, so a refusal ends the test here.
    ASSERT_NE(smss, 0u);
    const auto module = api.EnumProcessModules(smss);
    ASSERT_TRUE(module.has_value());
    // The path must come back untranslated. Turning the \SystemRoot prefix into the Windows folder
    // at this level would break the comparison.
    EXPECT_EQ(api.GetModuleFileNameEx(smss, *module, 260), "\\SystemRoot\\System32\\smss.exe");
    api.CloseHandle(smss);

    HKEY key = 0;
    // The key is asked for in lower case throughout, which works because key paths are matched
    // without regard to case.
    ASSERT_EQ(sim->registry().RegOpenKeyEx(HKEY_LOCAL_MACHINE,
                                           "software\\microsoft\\windows nt\\currentversion", KEY_READ, key),
              ERROR_SUCCESS);
    std::uint32_t type = 0, size = 0;
    std::vector<std::uint8_t> data;
    // The fourth and fifth arguments differ in direction: 1024 is the room the caller offers,
    // while size receives the length of the value.
    ASSERT_EQ(sim->registry().RegQueryValueEx(key, "SystemRoot", type, data, 1024, size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    // The text has 10 characters, and the explicit length of 11 takes in the literal's closing
    // NUL. Without it std::string would stop at 10 bytes and the stored value would compare as
    // different.
    EXPECT_EQ(std::string(data.begin(), data.end()), std::string("C:\\WINDOWS", 11)); // with its NUL
    sim->registry().RegCloseKey(key);
}

// Each row breaks one rule and names the place where the error must be reported: dots lead to a
// field, and square brackets hold a list index counted from 0. Several rows sit just past a limit,
// such as the pid 4294967296, one more than 32 bits can hold. Others show that names are compared
// after folding case and form: "c" and "C:" are one drive, and an absent key clashes with a
// registry entry that lies below it. The 5000 nested lists are well-formed, yet must be refused as
// invalid JSON.
TEST(SimFixture, BadFixturesAreRefusedWithTheFieldNamed) {
    // This entry is valid by itself. The duplicate row uses it twice, so the first copy is
    // accepted and the error must point at index 1.
    const std::string fine = R"({"pid": 8, "exeName": "a.exe"})";
    const struct {
        const char* what;
        // This is a std::string and not a pointer because many rows build their text at run time,
        // and the row has to own it.
        std::string json;
        const char* expected; // part of the message
    } cases[] = {
        {"not JSON", "{\"memory\": ", "not valid JSON at line 1"},
        {"empty text", "", "not valid JSON"},
        {"a list at the top", "[1, 2]", "one JSON object"},
        {"deep nesting", std::string(5000, '[') + std::string(5000, ']'), "not valid JSON"},
        {"no memory", R"({"processes": []})", "memory: is required"},
        {"no processes", R"({"memory": {"totalPhys": 1, "availPhys": 1}})", "processes: is required"},
        {"no total memory", R"({"memory": {"availPhys": 1}, "processes": []})",
         "memory.totalPhys: is required"},
        {"processes not a list", R"({"memory": {"totalPhys": 1, "availPhys": 1}, "processes": {}})",
         "processes: must be a list, not an object"},
        {"negative pid", MachineJson(R"({"pid": -4, "exeName": "a.exe"})"),
         "processes[0].pid: must be a whole"},
        {"fractional pid", MachineJson(R"({"pid": 4.5, "exeName": "a.exe"})"), "processes[0].pid"},
        {"pid beyond 32 bits", MachineJson(R"({"pid": 4294967296, "exeName": "a.exe"})"), "processes[0].pid"},
        {"pid as text", MachineJson(R"({"pid": "4", "exeName": "a.exe"})"), "processes[0].pid"},
        {"duplicate pid", MachineJson(fine + ", " + fine),
         "processes[1].pid: process identifier 8 is used twice"},
        {"name missing", MachineJson(R"({"pid": 8})"), "processes[0].exeName: is required"},
        {"name empty", MachineJson(R"({"pid": 8, "exeName": ""})"),
         "processes[0].exeName: must not be empty"},
        {"absurd working set", MachineJson(R"({"pid": 8, "exeName": "a", "workingSet": 1e300})"),
         "processes[0].workingSet"},
        {"openable as text", MachineJson(R"({"pid": 8, "exeName": "a", "openable": "no"})"),
         "processes[0].openable: must be true or false"},
        {"misspelt field", MachineJson(R"({"pid": 8, "exeName": "a", "workingset": 1})"),
         "processes[0].workingset: unknown field"},
        {"unknown top field", MachineJson("", R"("proceses": [])"), "proceses: unknown field"},
        {"negative memory", R"({"memory": {"totalPhys": -1, "availPhys": 0}, "processes": []})",
         "memory.totalPhys"},
        {"more free than total", R"({"memory": {"totalPhys": 10, "availPhys": 11}, "processes": []})",
         "memory.availPhys: must not be above totalPhys"},
        {"load above 100",
         R"({"memory": {"totalPhys": 10, "availPhys": 1, "memoryLoad": 101}, "processes": []})",
         "memory.memoryLoad"},
        {"version without build",
         MachineJson("", R"("version": {"majorVersion": 5, "minorVersion": 1, "platformId": 2})"),
         "version.buildNumber: is required"},
        {"desktop upside down", MachineJson("", R"("desktop": {"right": 0, "bottom": 768})"),
         "desktop.right: must be greater than left"},
        {"drive not a letter", MachineJson("", R"("drives": {"CD": {"totalBytes": 1, "totalFreeBytes": 0}})"),
         "drives.CD: a drive is named by its letter"},
        {"drive twice", MachineJson("", R"("drives": {"c": {"totalBytes": 1, "totalFreeBytes": 0},
                                                     "C:": {"totalBytes": 1, "totalFreeBytes": 0}})"),
         "is listed twice"},
        {"drive free above total",
         MachineJson("", R"("drives": {"C": {"totalBytes": 1, "totalFreeBytes": 2}})"),
         "drives.C.totalFreeBytes: must not be above totalBytes"},
        {"drive available above free",
         MachineJson("",
                     R"("drives": {"C": {"totalBytes": 3, "totalFreeBytes": 2, "freeBytesAvailable": 3}})"),
         "drives.C.freeBytesAvailable: must not be above totalFreeBytes"},
        {"counter reading negative", MachineJson("", R"("counters": {"idleTimes": [0, -1]})"),
         "counters.idleTimes[1]: must be a whole number"},
        {"counter reading a text", MachineJson("", R"("counters": {"systemTimes": ["1"]})"),
         "counters.systemTimes[0]: must be a whole number"},
        {"processor count too big", MachineJson("", R"("counters": {"processorCounts": [4294967296]})"),
         "counters.processorCounts[0]: must be a whole number from 0 to 4294967295"},
        {"counter readings not a list", MachineJson("", R"("counters": {"idleTimes": 5})"),
         "counters.idleTimes: must be a list"},
        {"counter misspelt", MachineJson("", R"("counters": {"idleTime": [5]})"), "counters"},
        {"windows folder not a text", MachineJson("", R"("windowsFolder": 3)"), "windowsFolder"},
        {"file twice", MachineJson("", R"("files": {"C:\\a.ini": "", "c:\\A.INI": ""})"), "listed twice"},
        {"file bad base64", MachineJson("", R"("files": {"C:\\a.bin": {"base64": "@@"}})"),
         "is not valid base64"},
        {"registry root unknown", MachineJson("", R"("registry": {"HKEY_NOWHERE\\x": {}})"),
         "registry[\"HKEY_NOWHERE\\x\"]: a key path starts with a root"},
        {"registry hex odd",
         MachineJson("", R"("registry": {"HKLM\\x": {"v": {"type": "REG_BINARY", "hex": "414"}}})"),
         "registry[\"HKLM\\x\"].\"v\".hex: hex bytes need two digits"},
        {"registry hex not hex",
         MachineJson("", R"("registry": {"HKLM\\x": {"v": {"type": 3, "hex": "4g"}}})"),
         "hex bytes may hold only hexadecimal digits"},
        {"registry kind unknown",
         MachineJson("", R"("registry": {"HKLM\\x": {"v": {"type": "REG_QWORD", "hex": ""}}})"),
         "unknown value kind \"REG_QWORD\""},
        {"registry both hex and text",
         MachineJson("", R"("registry": {"HKLM\\x": {"v": {"type": 1, "hex": "00", "text": "a"}}})"),
         "needs exactly one of"},
        {"registry value a list", MachineJson("", R"("registry": {"HKLM\\x": {"v": [1]}})"), "not a list"},
        {"registry dword too big", MachineJson("", R"("registry": {"HKLM\\x": {"v": 4294967296}})"),
         "registry[\"HKLM\\x\"].\"v\": must be a whole number from 0 to 4294967295"},
        {"absent key without sub-key", MachineJson("", R"("absentKeys": ["HKLM"])"),
         "absentKeys[0]: a key path is a root"},
        {"absent key not a text", MachineJson("", R"("absentKeys": [3])"), "absentKeys[0]:"},
        {"absent key also given",
         MachineJson("", R"("registry": {"HKLM\\System\\A\\b": {}}, "absentKeys": ["hklm\\system\\a"])"),
         "absentKeys[0]: the key is also given under \"registry\""},
        {"read-only hive unknown", MachineJson("", R"("readOnlyHives": ["HKXX"])"),
         "readOnlyHives[0]: unknown hive \"HKXX\""},
        {"folder with trailing separator", MachineJson("", R"("applicationFolder": "C:\\Q\\")"),
         "applicationFolder: must be a folder path without a trailing separator"},
    };
    // The checks in this loop do not stop the test, so one run reports every row that fails, each
    // with its label and the message received.
    for (const auto& c : cases) {
        const std::string message = LoadError(c.json);
        EXPECT_NE(message.find(c.expected), std::string::npos) << c.what << "\n  got: " << message;
        // Searching backwards from position 0 can match only at the very start, so this tests for
        // a prefix. The result is 0 when the message begins with "fixture: " and npos otherwise,
        // even if the words occur further on.
        EXPECT_EQ(message.rfind("fixture: ", 0), 0u) << c.what << "\n  got: " << message;
    }
}

// Errors from a file must carry the file's name directly in front of the message that the same
// text would give when loaded from memory.
TEST(SimFixture, FileErrorsNameTheFile) {
    const std::string dir = std::string(QUENVARY_BINARY_DIR) + "/sim-fixture-test";
    // An existing directory from an earlier run is no error here.
    std::filesystem::create_directories(dir);
    const std::string bad = dir + "/broken.json";
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the loader opens the file. The text is valid JSON whose only process lacks its exeName.
    std::ofstream(bad)
        << "{\"memory\": {\"totalPhys\": 1, \"availPhys\": 1},\n \"processes\": [\n  {\"pid\": 4}\n]}";

    // The last row passes the directory itself: a path that exists but is not a file gets the same
    // answer as a missing one.
    const struct {
        std::string path;
        const char* expected;
    } cases[] = {
        {bad, "broken.json: processes[0].exeName: is required"},
        {dir + "/missing.json", "missing.json: no such fixture file"},
        {dir, "sim-fixture-test: no such fixture file"},
    };
    for (const auto& c : cases) {
        try {
            SimPlatform::FromFixtureFile(c.path);
            // This line is reached only when nothing was thrown. Without it a fixture that loads
            // by mistake would pass unnoticed, as the only other check sits in the handler.
            ADD_FAILURE() << c.path << " loaded";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
        }
    }
}

// Memory and the process list are the only parts given here. Records with no sensible default,
// such as the version, are reported as missing and not as zeros, while the others get a fixed or
// computed value.
TEST(SimFixture, LeftOutFieldsTakeTheirDefaults) {
    auto sim = SimPlatform::FromJson(R"({"memory": {"totalPhys": 1000, "availPhys": 250}, "processes": []})");
    EXPECT_FALSE(sim->system().GetVersionEx().has_value());
    EXPECT_FALSE(sim->system().DllGetVersion().has_value());
    // The load is computed from the two amounts: 1000 - 250 = 750 in use, and 750 of 1000 is 75
    // percent.
    EXPECT_EQ(sim->memory().GlobalMemoryStatus().memoryLoad, 75u); // the share in use
    EXPECT_EQ(sim->system().ApplicationFolder(), "C:\\Program Files\\Quenvary");
    EXPECT_EQ(sim->system().GetDesktopWindowRect().right, 1024);
    EXPECT_EQ(sim->system().PathSeparator(), '\\');
    // Without a drives section not even C: exists, although the default folders lie on it.
    EXPECT_FALSE(sim->system().GetDiskFreeSpaceEx("C:\\").has_value());
    // One processor; no clock or idle readings, so those queries fail.
    EXPECT_EQ(sim->system().NtQueryProcessorCount(), 1u);
    EXPECT_FALSE(sim->system().NtQuerySystemTime().has_value());
    EXPECT_FALSE(sim->system().NtQueryIdleTime().has_value());
    EXPECT_EQ(sim->system().GetWindowsDirectory(), "C:\\WINDOWS");
}

TEST(SimFixture, CounterReadingsAreTakenInTurnAndTheLastRepeats) {
    // A null among the readings stands for a query that fails. The largest reading is 2^53 - 1, up
    // to which a double holds every whole number exactly, so it must arrive unrounded even if the
    // JSON numbers are read as doubles.
    auto sim = SimPlatform::FromJson(R"({"memory": {"totalPhys": 1, "availPhys": 1}, "processes": [],
        "counters": {"processorCounts": [2], "systemTimes": [100, null, 9007199254740991],
                     "idleTimes": [7]},
        "windowsFolder": "D:\\WINNT",
        "drives": {"C": {"totalBytes": 10, "totalFreeBytes": 6, "freeBytesAvailable": 4},
                   "D": {"totalBytes": 10, "totalFreeBytes": 6}}})");
    SystemApi& system = sim->system();
    EXPECT_EQ(system.NtQuerySystemTime(), 100u);
    // The null uses up its turn like any other reading, so the next query moves on to the third
    // entry.
    EXPECT_FALSE(system.NtQuerySystemTime().has_value());
    EXPECT_EQ(system.NtQuerySystemTime(), 9007199254740991u);
    // This is the fourth query on a list of three, so the last entry is given again.
    EXPECT_EQ(system.NtQuerySystemTime(), 9007199254740991u);
    // Each kind of counter has its own position: the four time queries before this one have not
    // moved the idle list.
    EXPECT_EQ(system.NtQueryIdleTime(), 7u);
    EXPECT_EQ(system.NtQueryProcessorCount(), 2u);
    const auto& queries = sim->counterQueries();
    // The log holds the queries of all kinds in the order of the calls: four system times, one
    // idle time and one processor count. That puts the failed query at index 1 and the processor
    // count at index 5.
    ASSERT_EQ(queries.size(), 6u);
    EXPECT_EQ(queries[1].kind, RecordedCounterQuery::Kind::SystemTime);
    // A failed query is logged too, with an empty result, so the log shows attempts and not only
    // successes.
    EXPECT_FALSE(queries[1].result.has_value());
    EXPECT_EQ(queries[5].kind, RecordedCounterQuery::Kind::ProcessorCount);
    EXPECT_EQ(queries[5].result, 2u);
    EXPECT_EQ(system.GetWindowsDirectory(), "D:\\WINNT");
    // The figure for the caller may be lower than the free total, here 4 of 6, and must be passed
    // on unchanged.
    EXPECT_EQ(system.GetDiskFreeSpaceEx("C:\\")->freeBytesAvailable, 4u);
    // Without its own figure the caller may use every free byte.
    EXPECT_EQ(system.GetDiskFreeSpaceEx("D:\\")->freeBytesAvailable, 6u);
}
