// SPDX-License-Identifier: GPL-3.0-or-later
#include "process/ClsSysInfo.h"
#include "process/ListViewSorter.h"
#include "process/ProcessList.h"

#include "platform/sim/SimPlatform.h"
#include "registry/RegistryAccess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>

using namespace quenvary::process;
using namespace quenvary::platform;

namespace {

// Processes that share names or whose names lie inside others' paths, the idle and system
// processes, and the two Windows path forms the list rewrites.
const char* const kMachine = R"({
  "version": { "majorVersion": 5, "minorVersion": 1, "buildNumber": 2600, "platformId": 2 },
  "shellVersion": { "majorVersion": 6, "minorVersion": 0, "buildNumber": 2900 },
  "memory": { "totalPhys": 536331776, "availPhys": 187265024 },
  "processes": [
    { "pid": 0, "exeName": "System Idle Process", "openable": false, "threads": 1 },
    { "pid": 4, "exeName": "System", "modulePath": "System", "workingSet": 237568, "threads": 57 },
    { "pid": 556, "exeName": "smss.exe", "modulePath": "\\SystemRoot\\System32\\smss.exe", "workingSet": 389120, "threads": 3 },
    { "pid": 620, "exeName": "csrss.exe", "modulePath": "\\??\\C:\\WINDOWS\\system32\\csrss.exe", "workingSet": 4096000, "threads": 11 },
    { "pid": 860, "exeName": "svchost.exe", "modulePath": "C:\\WINDOWS\\system32\\svchost.exe", "workingSet": 5120000, "threads": 17 },
    { "pid": 932, "exeName": "host.exe", "modulePath": "C:\\Tools\\Host.exe", "workingSet": 1024000, "threads": 2 },
    { "pid": 1024, "exeName": "svchost.exe", "modulePath": "C:\\WINDOWS\\System32\\SVCHOST.EXE", "workingSet": 2048000, "threads": 64 },
    { "pid": 1404, "exeName": "guard.exe", "modulePath": "C:\\guard.exe", "openable": false, "threads": 9 }
  ],
  "registry": {
    "HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion": { "SystemRoot": "C:\\WINDOWS" }
  }
})";

// Members are built in the order they are declared, and list needs the platform, sysInfo and
// registry, so it comes last. The constructor body runs once all of them exist; Initialise makes
// the enumeration that a later rebuild with Enumeration::Last can take over.
struct Fixture {
    std::unique_ptr<SimPlatform> platform = SimPlatform::FromJson(kMachine);
    quenvary::registry::RegistryAccess registry{platform->registry(), platform->dialogs(), platform->files(),
                                                "Quenvary"};
    clsSysInfo sysInfo{*platform};
    ProcessList list{*platform, sysInfo, registry};
    Fixture() { sysInfo.Initialise(); }
};

// Rows with the same identifier overwrite each other and the last one stays. That suits a list
// built with a snapshot, where only System keeps "0", but not one built without it, where all rows
// do.
std::map<std::string, ProcessRow> ById(const ProcessRows& rows) {
    std::map<std::string, ProcessRow> byId;
    for (const ProcessRow& row : rows)
        byId[row.id] = row;
    return byId;
}

TEST(ProcessList, EveryRowDescribesItsOwnProcess) {
    Fixture f;
    const ProcessRows rows = f.list.RebuildRows();
    ASSERT_EQ(rows.size(), 6u); // idle and guard cannot be opened
    const auto byId = ById(rows);

    // Working sets are bytes divided by 1024: 389120 gives 380 and 4096000 gives 4000. The name is
    // the last part of the module path with its case kept, so 932 shows "Host.exe" although the
    // snapshot says "host.exe".
    const struct {
        const char* id;
        const char* name;
        const char* kb;
        const char* threads;
        const char* path;
    } cases[] = {
        // The root keeps the registry's case, the rest is lower case.
        {"556", "smss.exe", "380", "3", "C:\\WINDOWS\\system32\\smss.exe"},
        {"620", "csrss.exe", "4000", "11", "c:\\windows\\system32\\csrss.exe"},
        // Two processes of one name: each its own identifier, threads and path.
        {"860", "svchost.exe", "5000", "17", "c:\\windows\\system32\\svchost.exe"},
        {"1024", "SVCHOST.EXE", "2000", "64", "c:\\windows\\system32\\svchost.exe"},
        // A name inside another process's path still gets its own path.
        {"932", "Host.exe", "1000", "2", "c:\\tools\\host.exe"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        // Ends the test here when the row is missing, because at() below would throw.
        ASSERT_TRUE(byId.count(c.id));
        const ProcessRow& row = byId.at(c.id);
        EXPECT_EQ(row.name, c.name);
        EXPECT_EQ(row.workingSetKb, c.kb);
        EXPECT_EQ(row.threads, c.threads);
        EXPECT_EQ(row.path, c.path);
    }
    // The system process's snapshot name has no "." and is never matched.
    ASSERT_TRUE(byId.count("0"));
    EXPECT_EQ(byId.at("0").name, "System");
    EXPECT_EQ(byId.at("0").threads, "");
    // Handles opened while the rows were read must be closed again by the time the rows are
    // returned.
    EXPECT_EQ(f.platform->openProcessHandles(), 0);
}

TEST(ProcessList, SystemRootComesFromTheFirstKeyThatHoldsIt) {
    // The machine holds SystemRoot under the Windows NT key only; a case may add one under the
    // Windows key, which is asked first. A value of nothing but spaces counts as missing, so the
    // third case ends with the NT key's C:\WINDOWS again.
    const struct {
        const char* name;
        const char* windowsValue; // nullptr: not written
        const char* smssPath;
    } cases[] = {
        {"only the NT key", nullptr, "C:\\WINDOWS\\system32\\smss.exe"},
        {"the first key wins", "D:\\WinXP", "D:\\WinXP\\system32\\smss.exe"},
        {"a blank first key falls back", "   ", "C:\\WINDOWS\\system32\\smss.exe"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new machine for each case, so that a value written by one does not reach the next.
        Fixture f;
        if (c.windowsValue) {
            ASSERT_TRUE(f.registry.WriteRegString(HKEY_LOCAL_MACHINE, "software\\microsoft\\windows\\currentversion",
                                                  "SystemRoot", c.windowsValue));
        }
        EXPECT_EQ(ById(f.list.RebuildRows()).at("556").path, c.smssPath);
    }
}

TEST(ProcessList, FailuresLeaveTheirCellsAsTheListShowsThem) {
    {
        SCOPED_TRACE("no root in the registry: the path keeps \\systemroot");
        Fixture f;
        // The key is given in lower case though the machine's data has it in mixed case. Asserting
        // the result makes sure that the value really went; otherwise the path below would still
        // get its root.
        ASSERT_EQ(f.registry.fDeleteValue("HKLM", "software\\microsoft\\windows nt\\currentversion", "SystemRoot"), 0);
        EXPECT_EQ(ById(f.list.RebuildRows()).at("556").path, "\\systemroot\\system32\\smss.exe");
    }
    {
        SCOPED_TRACE("no snapshot: every row keeps ID 0 and no threads, paths stay");
        Fixture f;
        // The snapshot supplies identifiers and threads, while names and paths come from the
        // enumeration, so only the first two are lost.
        f.platform->machine().snapshotFails = true;
        const ProcessRows rows = f.list.RebuildRows();
        ASSERT_EQ(rows.size(), 6u);
        for (const ProcessRow& row : rows) {
            EXPECT_EQ(row.id, "0") << row.name;
            EXPECT_EQ(row.threads, "") << row.name;
        }
        // The idle process is left out, so the openable ones run System, smss, csrss, svchost,
        // Host, which puts Host at index 4.
        EXPECT_EQ(rows[4].path, "c:\\tools\\host.exe");
    }
}

// A list built right after Initialise may take its enumeration instead of making another:
// the same rows, and no process enumerated twice. A process that ended in between is still a
// row of that enumeration, with no snapshot entry to give it an identifier or threads.
TEST(ProcessList, RowsOfTheLastEnumerationAreThoseOfANewOne) {
    Fixture f;
    // Building the fixture has already enumerated, so the count starts above zero. Taking the last
    // enumeration must leave it as it is, and the plain call must raise it.
    const std::size_t enumerated = f.platform->enumProcessesRequests().size();
    ASSERT_GT(enumerated, 0u);
    const ProcessRows last = f.list.RebuildRows(ProcessList::Enumeration::Last);
    EXPECT_EQ(f.platform->enumProcessesRequests().size(), enumerated);
    const ProcessRows anew = f.list.RebuildRows();
    EXPECT_GT(f.platform->enumProcessesRequests().size(), enumerated);
    // The loop indexes both lists by the length of the first, so equal lengths are asserted before
    // it.
    ASSERT_EQ(last.size(), anew.size());
    for (std::size_t i = 0; i < last.size(); ++i) {
        EXPECT_EQ(last[i].name, anew[i].name);
        EXPECT_EQ(last[i].workingSetKb, anew[i].workingSetKb);
        EXPECT_EQ(last[i].id, anew[i].id);
        EXPECT_EQ(last[i].threads, anew[i].threads);
        EXPECT_EQ(last[i].path, anew[i].path);
    }

    // A reference, so the erase changes the simulated machine itself. Process 932 is Host.exe; it
    // has to be in the list, since erasing the end iterator is undefined.
    auto& all = f.platform->machine().processes;
    all.erase(std::find_if(all.begin(), all.end(), [](const SimProcess& p) { return p.pid == 932; }));
    // The iterator points into the rows passed in, so callers must keep those in a variable; a
    // temporary would leave it dangling.
    const auto named = [](const ProcessRows& rows, const std::string& name) {
        return std::find_if(rows.begin(), rows.end(),
                            [&](const ProcessRow& row) { return row.name == name; });
    };
    const ProcessRows stored = f.list.RebuildRows(ProcessList::Enumeration::Last);
    const auto host = named(stored, "Host.exe");
    ASSERT_NE(host, stored.end());
    EXPECT_EQ(host->id, "0");
    EXPECT_EQ(host->threads, "");
    // This enumeration is made after the erase, so 932 is no longer found and its row disappears.
    const ProcessRows rebuilt = f.list.RebuildRows();
    EXPECT_EQ(named(rebuilt, "Host.exe"), rebuilt.end());
}

TEST(ProcessList, LoadProcessRowsGivesNamesAndWorkingSetsOnly) {
    Fixture f;
    // Only the cells that the enumeration gives are filled. Identifier, threads and path keep
    // their starting values, which are "0" for the first and empty for the others.
    const ProcessRows rows = f.list.LoadProcessRows();
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[1].name, "smss.exe");
    EXPECT_EQ(rows[1].workingSetKb, "380");
    EXPECT_EQ(rows[1].id, "0");
    EXPECT_EQ(rows[1].threads, "");
    EXPECT_EQ(rows[1].path, "");
}

TEST(ProcessList, DisplayPathRules) {
    const struct {
        const char* path;
        const char* root;
        bool windows;
        const char* shown;
    } cases[] = {
        {"\\SystemRoot\\System32\\smss.exe", "C:\\WINDOWS", true, "C:\\WINDOWS\\system32\\smss.exe"},
        {"\\??\\C:\\WINDOWS\\system32\\csrss.exe", "C:\\WINDOWS", true, "c:\\windows\\system32\\csrss.exe"},
        {"\\SystemRoot\\x\\SystemRoot\\y.exe", "E:\\W", true, "E:\\W\\xE:\\W\\y.exe"},
        {"\\SystemRoot\\System32\\smss.exe", "", true, "\\systemroot\\system32\\smss.exe"},
        // Host paths keep their case and are never rewritten.
        {"/opt/My Tools/Host", "", false, "/opt/My Tools/Host"},
        {"/tmp/\\SystemRoot/a", "C:\\WINDOWS", false, "/tmp/\\SystemRoot/a"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProcessList::DisplayPath(c.path, c.root, c.windows), c.shown) << c.path;
}

TEST(ProcessList, ModelRowsCarryKeyTagAndCellsThroughSorting) {
    Fixture f;
    ListModel model;
    FillProcessModel(model, f.list.RebuildRows());
    ASSERT_EQ(model.columns.size(), 5u);
    EXPECT_EQ(model.columns[1].text, "Memory usage Kb");
    EXPECT_EQ(model.columns[1].tag, "NUMERIC");
    EXPECT_EQ(model.columns[4].tag, "");

    ListViewSorter sorter;
    sorter.Initialise(model);
    // The sorter counts columns from 1, so this sorts by name, whereas columns[1] above is the
    // second column. Case is ignored, and svchost.exe (860) and SVCHOST.EXE (1024), which differ
    // only in case, stay in their listed order.
    sorter.SortColumnContent(1);
    const ProcessRows sorted = RowsOf(model);
    const char* const names[] = {"csrss.exe", "Host.exe", "smss.exe", "svchost.exe", "SVCHOST.EXE", "System"};
    ASSERT_EQ(sorted.size(), std::size(names));
    for (std::size_t i = 0; i < sorted.size(); ++i)
        EXPECT_EQ(sorted[i].name, names[i]);
    // Key and tag stay with the row: csrss was the third process.
    EXPECT_EQ(model.items[0].key, "Key3");
    EXPECT_EQ(model.items[0].tag, 3);
    EXPECT_EQ(sorted[0].id, "620");

    // A rebuild keeps the key column and replaces the rows.
    FillProcessModel(model, f.list.RebuildRows());
    // The sorter added a sixth column behind the five. Filling the model again neither removes it
    // nor adds the five a second time.
    EXPECT_EQ(model.columns.size(), 6u);
    EXPECT_EQ(model.columns.back().text, "~TEMP~");
    EXPECT_EQ(model.items.size(), 6u);
    // Keys are given anew in list order, so the first item is the first listed process again and
    // no longer csrss with Key3.
    EXPECT_EQ(model.items[0].key, "Key1");
}

} // namespace
