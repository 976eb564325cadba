// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ProcessPage.h"
#include "controls/LinkLabelWidget.h"
#include "platform/sim/SimPlatform.h"
#include "process/ClsSysInfo.h"
#include "registry/RegistryAccess.h"

#include <QAccessible>
#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace quenvary;
using platform::SimPlatform;

namespace {

// Two programs of one name, one whose name lies inside another's path, a file the details can
// read, and a path the machine's shell has no icon for.
const char* const kMachine = R"({
  "version": { "majorVersion": 5, "minorVersion": 1, "buildNumber": 2600, "platformId": 2 },
  "shellVersion": { "majorVersion": 6, "minorVersion": 0, "buildNumber": 2900 },
  "memory": { "totalPhys": 536331776, "availPhys": 187265024 },
  "processes": [
    { "pid": 0, "exeName": "System Idle Process", "openable": false },
    { "pid": 4, "exeName": "System", "openable": false, "threads": 57 },
    { "pid": 860, "exeName": "svchost.exe", "modulePath": "C:\\WINDOWS\\system32\\svchost.exe", "workingSet": 10240000, "threads": 17 },
    { "pid": 932, "exeName": "host.exe", "modulePath": "C:\\Tools\\host.exe", "workingSet": 921600, "threads": 2 },
    { "pid": 1024, "exeName": "svchost.exe", "modulePath": "C:\\WINDOWS\\system32\\svchost.exe", "workingSet": 3584000, "threads": 64 },
    { "pid": 556, "exeName": "smss.exe", "modulePath": "\\SystemRoot\\System32\\smss.exe", "workingSet": 102400, "threads": 3 }
  ],
  "files": { "C:\\Tools\\host.exe": "0123456789" },
  "registry": {
    "HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion": { "SystemRoot": "C:\\WINDOWS" }
  }
})";

// Holds what a page test needs, in an order that matters: registry and sysInfo are built from sim,
// and page takes all of them. Members are destroyed in reverse, so window, which as the parent
// deletes the page, goes before the sysInfo, registry and sim that the page uses. Moving window
// above them would leave the page with dangling references while it is torn down.
struct Page {
    std::unique_ptr<SimPlatform> sim = SimPlatform::FromJson(kMachine);
    registry::RegistryAccess registry{sim->registry(), sim->dialogs(), sim->files(), "Quenvary"};
    process::clsSysInfo sysInfo{*sim};
    QWidget window;
    std::vector<std::string> ran;
    // The raw pointer is not deleted here, because window owns the page. Of the four callbacks
    // only the last is set; the three empty ones let a test see the menu with actions that are not
    // connected.
    app::ProcessPage* page =
        new app::ProcessPage(&window, *sim, registry, {{}, {}, {}, [this] { ran.push_back("end"); }});

    Page() {
        sysInfo.Initialise();
        page->SetSysInfo(&sysInfo);
    }
    // What opening the page runs.
    void Open() {
        // The rebuild has to come first, since the count and the sort both work on the rows it
        // makes. Calling Open again repeats all three steps, which is how the tests reopen the
        // page.
        page->RebuildProcessList();
        page->ShowProcessCount();
        page->SortAndShowFirstRow();
    }
    QString Text(const char* name) const {
        // A name is tried as a link first and as a plain label second, so tests need not know
        // which kind of control it is. An unknown name fails the test with that name and gives an
        // empty string instead of a null dereference.
        if (auto* link = page->findChild<controls::LinkLabelWidget*>(name))
            return link->text();
        auto* label = page->findChild<QLabel*>(name);
        EXPECT_NE(label, nullptr) << name;
        return label ? label->text() : QString();
    }
    // Finds a menu entry by object name, not by caption, because captions change with the current
    // row. An unknown name gives null, and the callers use the result unchecked.
    QAction* Entry(const char* name) const { return page->rowMenu()->findChild<QAction*>(name); }
    // Cells come from top to bottom as the list stands now, so comparing one column also checks
    // the sort order. Columns count from zero here, while ColumnClick counts from one.
    QStringList Column(int column) const {
        QStringList cells;
        for (int i = 0; i < page->processList()->topLevelItemCount(); ++i)
            cells << page->processList()->topLevelItem(i)->text(column);
        return cells;
    }
};

// The machine has six processes but the page shows four: the two marked as not openable, pids 0
// and 4, are left out of both the list and the count.
TEST(ProcessPage, OpeningShowsEveryProcessByNameWithRowOneDetailed) {
    Page p;
    p.Open();
    EXPECT_EQ(p.Text("lblProcessNo"), "4");
    EXPECT_EQ(p.Column(0), (QStringList{"host.exe", "smss.exe", "svchost.exe", "svchost.exe"}));
    // The two svchost.exe rows tie on name, and 860 stays ahead of 1024 as in the machine's own
    // list. Later tests rely on this: row 3 is pid 860.
    EXPECT_EQ(p.Column(2), (QStringList{"932", "556", "860", "1024"}));
    EXPECT_EQ(p.Column(3), (QStringList{"2", "3", "17", "64"}));
    EXPECT_EQ(p.Column(4),
              (QStringList{"c:\\tools\\host.exe", "C:\\WINDOWS\\system32\\smss.exe",
                           "c:\\windows\\system32\\svchost.exe", "c:\\windows\\system32\\svchost.exe"}));
    EXPECT_EQ(p.page->processList()->indexOfTopLevelItem(p.page->processList()->currentItem()), 0);
    // Page rows count from one and tree items from zero, so row 1 here is the item at index 0
    // above.
    EXPECT_EQ(p.page->currentRow(), 1);
    EXPECT_EQ(p.Text("Label2(19)"), "host.exe");
    // The size comes from the machine's file table, where host.exe has the ten characters
    // 0123456789.
    EXPECT_EQ(p.Text("Label9"), "10 Byte");
    EXPECT_EQ(p.Text("LinkLabel1"), "Read more about host.exe");
    EXPECT_EQ(p.Text("LinkLabel2"), "Terminate host.exe Process");
    for (const char* name : {"Label2(19)", "Label9", "Label10", "Label11", "Label12"}) {
        auto* label = p.page->findChild<QLabel*>(name);
        ASSERT_NE(label, nullptr) << name;
        EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(0, 0, 128)) << name; // navy
    }
    // The ascending arrow on "Process Name" only; the key column has no width.
    QTreeWidgetItem* header = p.page->processList()->headerItem();
    ASSERT_EQ(p.page->processList()->columnCount(), 6);
    EXPECT_EQ(header->text(5), "~TEMP~");
    EXPECT_EQ(p.page->processList()->header()->sectionSize(5), 0);
    EXPECT_FALSE(header->icon(0).isNull());
    for (int c = 1; c < 6; ++c)
        EXPECT_TRUE(header->icon(c).isNull()) << c;
    // Filling the list and the details must leave no process handle open.
    EXPECT_EQ(p.sim->openProcessHandles(), 0);
}

TEST(ProcessPage, ClickedRowIsDetailedUntilThePageOpensAgain) {
    Page p;
    p.Open();
    // Row 3 is svchost.exe with pid 860, whose path is not in the machine's file table, so its
    // size cannot be read.
    p.page->ItemClick(3);
    EXPECT_EQ(p.page->currentRow(), 3);
    EXPECT_EQ(p.Text("Label2(19)"), "svchost.exe");
    // A file the machine cannot size shows the unit alone.
    EXPECT_EQ(p.Text("Label9"), " Byte");
    EXPECT_EQ(p.Text("LinkLabel1"), "Read more about svchost.exe");
    EXPECT_EQ(p.Text("LinkLabel2"), "Terminate svchost.exe Process");

    // Reopening drops the earlier choice: the details go back to row one instead of staying with
    // svchost.exe.
    p.Open();
    EXPECT_EQ(p.page->currentRow(), 1);
    EXPECT_EQ(p.Text("Label2(19)"), "host.exe");
    EXPECT_EQ(p.Text("Label9"), "10 Byte");
}

TEST(ProcessPage, ARowAnAssistiveClientSelectsIsDetailed) {
    Page p;
    p.Open();
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(p.page->processList());
    ASSERT_NE(list, nullptr);
    QAccessibleTableInterface* table = list->tableInterface();
    ASSERT_NE(table, nullptr);
    // The row is chosen as a screen reader's user chooses it, without a click or a key.
    ASSERT_TRUE(table->selectRow(2));
    // selectRow counts from zero and currentRow from one, so index 2 is row 3, pid 860. The
    // details must follow the selection itself, as no ItemClick was made.
    EXPECT_EQ(p.page->currentRow(), 3);
    EXPECT_EQ(p.Text("Label2(19)"), "svchost.exe");
    EXPECT_EQ(p.Text("LinkLabel2"), "Terminate svchost.exe Process");

    // A sort carries that row's selection along, not the current item's (row one, host.exe): the
    // selected row is the one Terminate ends.
    p.page->ColumnClick(2);
    // Column 2 is memory, ascending: 100, 900, 3500 and 10000 Kb. Pid 860 uses the most, so the
    // selected row moves from 3 to 4. Both svchost.exe rows have the same name, so the row number
    // is what tells them apart.
    EXPECT_EQ(p.Column(2), (QStringList{"556", "932", "1024", "860"}));
    EXPECT_EQ(p.page->selectedRow(), 4);
    EXPECT_EQ(p.page->currentRow(), 4);
    EXPECT_EQ(p.Text("LinkLabel2"), "Terminate svchost.exe Process");
}

TEST(ProcessPage, EveryRowKeepsItsOwnIconThroughSorting) {
    Page p;
    p.Open();
    // smss.exe's shown path is no file of the machine: no icon; the rows after it keep theirs.
    for (int row : {1, 3, 4}) {
        // RowIcon takes the page's row number and topLevelItem an index, hence row - 1. Both must
        // have the icon, since the page hands it out separately from the list.
        EXPECT_EQ(p.page->RowIcon(row).size(), QSize(32, 32)) << row;
        EXPECT_FALSE(p.page->processList()->topLevelItem(row - 1)->icon(0).isNull()) << row;
    }
    EXPECT_TRUE(p.page->RowIcon(2).isNull());
    p.page->ColumnClick(1); // descending: smss.exe third
    EXPECT_EQ(p.Column(0), (QStringList{"svchost.exe", "svchost.exe", "smss.exe", "host.exe"}));
    // The gap travels with smss.exe from row 2 to row 3, and host.exe brings its icon to row 4.
    // Icons tied to positions instead of processes would fail here.
    EXPECT_TRUE(p.page->RowIcon(3).isNull());
    EXPECT_FALSE(p.page->RowIcon(4).isNull());
}

TEST(ProcessPage, HeaderClicksSortAsTheSorterSays) {
    Page p;
    p.Open();
    p.page->ColumnClick(2);
    // Working sets are shown divided by 1024, for example 921600 / 1024 = 900, and are compared as
    // numbers. Sorted as text, 10000 would stand before 3500 and 900.
    EXPECT_EQ(p.Column(1), (QStringList{"100", "900", "3500", "10000"}));
    EXPECT_FALSE(p.page->processList()->headerItem()->icon(1).isNull());
    EXPECT_TRUE(p.page->processList()->headerItem()->icon(0).isNull());
    // Another numeric column right after flips the direction.
    p.page->ColumnClick(3);
    // ColumnClick(3) sorts the ID column, at index 2. Descending by number puts 1024 first; as
    // text it would come last.
    EXPECT_EQ(p.Column(2), (QStringList{"1024", "932", "860", "556"}));
    // currentRow follows its row: host.exe, detailed before the sorts, now stands second.
    EXPECT_EQ(p.page->currentRow(), 2);
    EXPECT_EQ(p.Text("Label2(19)"), "host.exe");
    EXPECT_EQ(p.Text("LinkLabel1"), "Read more about host.exe");
    EXPECT_EQ(p.page->selectedRow(), 2);
}

TEST(ProcessPage, RowMenuNamesCurrentRowAndNeedsRows) {
    Page p;
    p.Open();
    p.page->ItemClick(3);
    // Preparing the menu writes the current row's name into the captions and returns whether there
    // is a row to act on.
    ASSERT_TRUE(p.page->PrepareRowMenu());
    EXPECT_EQ(p.Entry("aa")->text(), "Read more about svchost.exe");
    EXPECT_EQ(p.Entry("bb")->text(), "Terminate svchost.exe Process");
    QStringList captions;
    for (QAction* action : p.page->rowMenu()->actions())
        captions << (action->isSeparator() ? "-" : action->text());
    EXPECT_EQ(captions, (QStringList{"Read more about svchost.exe", "Terminate svchost.exe Process", "-",
                                     "Check all process online", "-", "Save Log File", "-", "End"}));
    // This entry runs the callback given to the constructor, so it works without SetRowActions.
    p.Entry("hh")->trigger();
    EXPECT_EQ(p.ran, std::vector<std::string>{"end"});

    // With no processes left, reopening must cope with an empty list, and a right click must not
    // bring up a menu that has no row to name.
    p.sim->machine().processes.clear();
    p.Open();
    EXPECT_EQ(p.page->processList()->topLevelItemCount(), 0);
    EXPECT_FALSE(p.page->PrepareRowMenu());
    p.page->MouseDown(Qt::RightButton, QPoint(10, 10));
    EXPECT_FALSE(p.page->rowMenu()->isVisible());
}

TEST(ProcessPage, RowActionsAreOfferedOnceConnected) {
    Page p;
    p.Open();
    // The entries stand in the order of the callbacks passed to SetRowActions below, so the
    // recorded words also prove that each entry runs its own callback.
    const char* const entries[] = {"aa", "bb", "dd", "ff"};
    for (const char* entry : entries)
        EXPECT_FALSE(p.Entry(entry)->isEnabled()) << entry;
    // rows() counts from zero, hence currentRow() - 1, and follows the shown order: the machine
    // lists svchost.exe first, yet the lookup names host.exe.
    p.page->SetRowActions(
        {[&] { p.ran.push_back("lookup " + p.page->rows().at(p.page->currentRow() - 1).name); },
         [&] { p.ran.push_back("terminate"); }, [&] { p.ran.push_back("all"); },
         [&] { p.ran.push_back("log"); }});
    for (const char* entry : entries) {
        EXPECT_TRUE(p.Entry(entry)->isEnabled()) << entry;
        p.Entry(entry)->trigger();
    }
    EXPECT_EQ(p.ran, (std::vector<std::string>{"lookup host.exe", "terminate", "all", "log"}));
}

// The row under the pointer tells its processor share over the last second, read once a second,
// and the figures its record has beside the columns.
TEST(ProcessPage, TheRowUnderThePointerToldItsShareOverTheLastSecond) {
    // The readings of host.exe are used up one at a time. From 5000 to 6000 user time grows by 300
    // and kernel time by 50, so 350 of 1000 ms is 35 %. From 6000 to 7000 user time grows by 1000,
    // which is 100 %. An additional read anywhere would shift these results.
    const char* const machine = R"({
      "version": { "majorVersion": 5, "minorVersion": 1, "buildNumber": 2600, "platformId": 2 },
      "shellVersion": { "majorVersion": 6, "minorVersion": 0, "buildNumber": 2900 },
      "memory": { "totalPhys": 536331776, "availPhys": 187265024 },
      "processes": [
        { "pid": 932, "exeName": "host.exe", "modulePath": "C:\\Tools\\host.exe", "owner": "ann", "parentPid": 4,
          "workingSet": 20971520,
          "times": [ { "started": 0, "at": 5000, "user": 100, "kernel": 0 },
                     { "started": 0, "at": 6000, "user": 400, "kernel": 50 },
                     { "started": 0, "at": 7000, "user": 1400, "kernel": 50 } ] },
        { "pid": 1024, "exeName": "idle.exe", "modulePath": "C:\\Tools\\idle.exe", "workingSet": 4194304 }
      ],
      "processFigures": [
        { "pid": 932, "memory": { "pss": 10485760, "uss": 7340032, "swap": 0 },
          "application": { "kind": "desktop", "id": "org.example.Host" } },
        { "pid": 1024, "application": { "kind": "desktop", "id": "org.example.Host" } }
      ]
    })";
    // Both rows are of one application; idle.exe's memory is not readable, so it is counted
    // apart and never as 0.
    const QString application =
        "\nApplication: org.example.Host, 2 processes, 2 threads"
        "\nIts memory: 24 MB working set, 10 MB proportional, 7 MB unique (1 process not read)";
    // The totals add up as 20971520 + 4194304 bytes = 24 MB working set, while 10 MB and 7 MB come
    // from host.exe alone. What ending it frees is its unique memory, 7340032 bytes or 7 MB.
    const QString hostTail = application + "\nEnding it frees about 7 MB";
    const QString idleTail = application + "\nEnding it frees: not readable";
    auto sim = SimPlatform::FromJson(machine);
    registry::RegistryAccess registry{sim->registry(), sim->dialogs(), sim->files(), "Quenvary"};
    process::clsSysInfo sysInfo{*sim};
    ASSERT_TRUE(sysInfo.Initialise());
    QWidget window;
    auto* page = new app::ProcessPage(&window, *sim, registry, {});
    page->SetSysInfo(&sysInfo);
    page->RebuildProcessList(); // the list reads no times: they are read for the row pointed at
    page->SortAndShowFirstRow();
    ASSERT_EQ(page->processList()->topLevelItem(0)->text(0), "host.exe");
    // Columns without width are skipped, so the sort key column drops out and five of the six
    // headers remain.
    const QStringList columns = [&] {
        QStringList texts;
        for (int c = 0; c < page->processList()->columnCount(); ++c)
            if (!page->processList()->isColumnHidden(c) && page->processList()->columnWidth(c) > 0)
                texts << page->processList()->headerItem()->text(c);
        return texts;
    }();

    // Row 1 is detailed: its figures are read for the details frame too.
    EXPECT_EQ(page->RowToolTip(1), "Owner: ann\nParent process: 4" + hostTail)
        << "not under the pointer: no share";
    // The frame shows only the application part, without owner and parent; mid(1) cuts the line
    // break that starts the tail.
    EXPECT_EQ(window.findChild<QFrame*>("Frame7")->toolTip(), hostTail.mid(1));
    EXPECT_EQ(page->RowToolTip(2), "") << "neither pointed at nor detailed: nothing read";
    // Pointing at the row takes the first reading, at 5000. A share needs two, so the tip says it
    // is measuring.
    page->HoverRow(1);
    EXPECT_EQ(page->processList()->topLevelItem(0)->toolTip(0),
              "Processor: measuring over the next second\nOwner: ann\nParent process: 4" + hostTail);
    page->SampleHoveredRow(); // a second later: 0.35 s of processor time in it
    EXPECT_EQ(page->processList()->topLevelItem(0)->toolTip(2),
              "Processor: 35 % over the last second\nOwner: ann\nParent process: 4" + hostTail);
    page->SampleHoveredRow();
    EXPECT_EQ(page->RowToolTip(1).section('\n', 0, 0), "Processor: 100 % over the last second");

    page->HoverRow(2); // another row starts afresh; one without readings has no share
    page->SampleHoveredRow();
    EXPECT_EQ(page->RowToolTip(2), "Processor: measuring over the next second" + idleTail);
    // Row 1 loses its share when the pointer leaves but keeps its other figures, because it is
    // still the detailed row.
    EXPECT_EQ(page->RowToolTip(1), "Owner: ann\nParent process: 4" + hostTail);
    page->ItemClick(2);
    EXPECT_EQ(window.findChild<QFrame*>("Frame7")->toolTip(), idleTail.mid(1));
    // The columns shown are those of the list, unchanged.
    EXPECT_EQ(columns, (QStringList{"Process Name", "Memory usage Kb", "ID", "Threads", "Path"}));
}

} // namespace
