// SPDX-License-Identifier: GPL-3.0-or-later
// Whole paths through the window's process page on the simulated XP machine: the user picks a row
// with the mouse or the keyboard, sorts by a header, and then every row action must name the
// process that is highlighted.
#include "app/ClickLabel.h"
#include "app/Form1.h"
#include "app/ProcessPage.h"
#include "app/WebLinks.h"
#include "controls/LinkLabelWidget.h"
#include "platform/sim/SimPlatform.h"
#include "registry/RegistryAccess.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace quenvary;
using platform::SimPlatform;

namespace {

// Drives the real form on a simulated XP machine with synthetic mouse, key and accessibility
// events, then compares what the widgets show with what the simulator recorded: shell calls,
// message boxes, terminations and written files. Tests build their own Window, because terminating
// a process or saving a log changes the machine for good. Dialog answers have to be scripted
// before the action that opens the dialog. Rows are found by process name and looked up again
// after a sort, since an index or an item's rectangle holds only until the order changes.
struct Window {
    // Declared before form, so it is destroyed after it: the form is built on *sim and must not
    // outlive it.
    std::unique_ptr<SimPlatform> sim =
        SimPlatform::FromFixtureFile(std::string(QUENVARY_DATA_FIXTURES_DIR) + "/winxp.json");
    std::unique_ptr<app::Form1> form;

    Window() {
        // The lookup address goes into the registry before the form is built and loaded, so the
        // value is there whenever the form reads it.
        registry::RegistryAccess access(sim->registry(), sim->dialogs(), sim->files(), "Quenvary");
        EXPECT_TRUE(access.WriteRegString(platform::HKEY_LOCAL_MACHINE, app::kSettingsKey,
                                          app::kLookupSiteValue, "https://lookup.example.org"));
        form = std::make_unique<app::Form1>(*sim, app::StartOptions{});
        form->Load();
        // Qt gives keyboard focus only to a widget in the active window, and the keyboard tests
        // call setFocus.
        QApplication::setActiveWindow(form.get());
    }
    QTreeWidget* list() const { return form->processList(); }
    app::ProcessPage* page() const { return form->findChild<app::ProcessPage*>("Frame5"); }
    // Tries the link widgets first and falls back to a plain QLabel, so one call reads both
    // "LinkLabel1" and "Label2(19)". The name must belong to one of the two kinds, as the fallback
    // is dereferenced unchecked.
    std::string Text(const char* name) const {
        if (auto* link = form->findChild<controls::LinkLabelWidget*>(name))
            return link->text().toStdString();
        return form->findChild<QLabel*>(name)->text().toStdString();
    }

    // Gives the zero-based index of the first row whose first column equals the name exactly, or
    // -1 when there is none. With several processes of one name, the others are not reported.
    int RowOf(const QString& name) const {
        for (int i = 0; i < list()->topLevelItemCount(); ++i)
            if (list()->topLevelItem(i)->text(0) == name)
                return i;
        return -1;
    }
    // With no row or several rows selected it returns text such as "<0 selected>", which equals no
    // process name, so a failed comparison prints the count.
    std::string Highlighted() const {
        const auto selected = list()->selectedItems();
        return selected.size() == 1 ? selected.front()->text(0).toStdString()
                                    : "<" + std::to_string(selected.size()) + " selected>";
    }
    void ClickRow(const QString& name) {
        QTreeWidgetItem* item = list()->topLevelItem(RowOf(name));
        // An absent name makes RowOf return -1, for which topLevelItem gives null. The assertion
        // leaves only this helper; the calling test goes on, so callers check Highlighted where
        // the pick matters.
        ASSERT_NE(item, nullptr) << name.toStdString();
        // visualItemRect is in viewport coordinates, so a row scrolled out of view would put the
        // click outside the viewport.
        list()->scrollToItem(item);
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, list()->visualItemRect(item).center());
    }
    void ClickHeader(int section) {
        QHeaderView* header = list()->header();
        // The middle of the section is used because the header takes a press near a section's edge
        // as the start of a resize, not as a sort.
        const QPoint at(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                        header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    }
    void ClickLink(const char* name) {
        // The click goes to the inner label "lblLink", not to the control around it. Two pixels
        // from the left edge lies at the start of the caption, however short it is.
        QWidget* link = form->findChild<QWidget*>(name)->findChild<QWidget*>("lblLink");
        QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(2, link->height() / 2));
    }
    QAction* Entry(const char* name) const { return page()->rowMenu()->findChild<QAction*>(name); }
    // Before the first shell call this is an empty string, so a search in it fails the expectation
    // instead of calling back() on an empty list.
    std::string LastShellFile() const {
        return sim->shellCalls().empty() ? std::string() : sim->shellCalls().back().file;
    }
};

} // namespace

TEST(ProcessWindow, AfterASortEveryRowActionNamesTheHighlightedProcess) {
    const struct {
        const char* how;
        std::function<void(Window&)> pick; // leaves notepad.exe highlighted
    } picks[] = {
        {"mouse", [](Window& w) { w.ClickRow("notepad.exe"); }},
        {"keyboard",
         [](Window& w) {
             w.ClickRow("lsass.exe"); // the row above notepad.exe by name
             w.list()->setFocus();
             // Relies on the list opening sorted by name: one step down from lsass.exe lands on
             // notepad.exe, which the Highlighted check after the pick confirms.
             QTest::keyClick(w.list(), Qt::Key_Down);
         }},
    };
    for (const auto& p : picks) {
        SCOPED_TRACE(p.how);
        // A new window for each way of picking, since the end of this pass removes notepad.exe
        // from the machine.
        Window w;
        p.pick(w);
        ASSERT_EQ(w.Highlighted(), "notepad.exe");
        EXPECT_EQ(w.Text("Label2(19)"), "notepad.exe");

        w.ClickHeader(1); // "Memory usage Kb": notepad.exe moves away from its place
        ASSERT_EQ(w.list()->headerItem()->text(1), "Memory usage Kb");
        const int row = w.RowOf("notepad.exe");
        ASSERT_NE(row, -1);
        EXPECT_EQ(w.Highlighted(), "notepad.exe");
        // RowOf counts from 0 and the page from 1: a process at index 7 must be the page's row 8.
        EXPECT_EQ(w.page()->currentRow(), row + 1);
        EXPECT_EQ(w.page()->selectedRow(), row + 1);
        EXPECT_EQ(w.Text("Label2(19)"), "notepad.exe");
        EXPECT_EQ(w.Text("LinkLabel1"), "Read more about notepad.exe");
        EXPECT_EQ(w.Text("LinkLabel2"), "Terminate notepad.exe Process");

        // The right-button menu, then each action.
        ASSERT_TRUE(w.page()->PrepareRowMenu());
        EXPECT_EQ(w.Entry("aa")->text().toStdString(), "Read more about notepad.exe");
        EXPECT_EQ(w.Entry("bb")->text().toStdString(), "Terminate notepad.exe Process");

        w.ClickLink("LinkLabel1");
        // The closing "&" ends the parameter, so a longer name that merely begins with notepad.exe
        // would not match.
        EXPECT_NE(w.LastShellFile().find("/info.asp?fname=notepad.exe&"), std::string::npos)
            << w.LastShellFile();
        w.Entry("aa")->trigger();
        EXPECT_NE(w.LastShellFile().find("/info.asp?fname=notepad.exe&"), std::string::npos)
            << w.LastShellFile();

        // The log lists the paths in the order the user sees.
        w.sim->ScriptSaveFileName("C:\\scan.txt");
        // The save action takes the file name scripted just before it, and the log then appears
        // among the simulated machine's files under that path.
        w.Entry("ff")->trigger();
        const std::string log = w.sim->machine().files["C:\\scan.txt"];
        std::size_t at = log.find("[Running processes]");
        ASSERT_NE(at, std::string::npos);
        for (int i = 0; i < w.list()->topLevelItemCount(); ++i) {
            const std::string path = w.list()->topLevelItem(i)->text(4).toStdString();
            // Each search starts where the previous path was found, so a path written earlier than
            // its row's place is not found and the order is tested. After a miss, at is npos and
            // the searches for the later rows fail as well.
            at = log.find(path + "\r\n", at);
            EXPECT_NE(at, std::string::npos) << path;
        }

        // The answer must be waiting before the click, because the confirmation is asked while the
        // click is handled.
        w.sim->ScriptAnswer(platform::MessageBoxResult::Yes);
        w.ClickLink("LinkLabel2");
        ASSERT_FALSE(w.sim->messageBoxes().empty());
        EXPECT_EQ(w.sim->messageBoxes().back().text, "Are you sure to terminate this process\rnotepad.exe");
        // Exactly one termination is required, which also makes the front() calls below valid.
        ASSERT_EQ(w.sim->terminations().size(), 1u);
        EXPECT_EQ(w.sim->terminations().front().pid, 2156u);
        EXPECT_EQ(w.sim->terminations().front().exeName, "notepad.exe");
        EXPECT_EQ(w.RowOf("notepad.exe"), -1); // the page was rebuilt without it
    }
}

TEST(ProcessWindow, ASortKeepsTheWidthsTheUserGaveTheColumns) {
    Window w;
    QHeaderView* header = w.list()->header();
    header->resizeSection(0, 200);
    header->resizeSection(4, 90);
    // The repeated 1 covers a click on the header that already sorts the list; 2 and 0 then move
    // the sort to other columns.
    for (int section : {1, 1, 2, 0}) {
        w.ClickHeader(section);
        EXPECT_EQ(header->sectionSize(0), 200) << section;
        EXPECT_EQ(header->sectionSize(4), 90) << section;
        // Column 5 has zero width and so is invisible to the user; a sort must not bring it into
        // view.
        ASSERT_EQ(w.list()->headerItem()->text(5), "~TEMP~");
        EXPECT_EQ(header->sectionSize(5), 0) << section;
    }
    // Opening the page again starts from the designed widths.
    const int designed = [&] {
        // The expected width is read from an untouched window instead of being written as a
        // number, so it follows the fonts and style in use. It is compared with the 200 set above
        // having been dropped.
        Window fresh;
        return fresh.list()->header()->sectionSize(0);
    }();
    w.form->ShowProcessPage();
    EXPECT_EQ(header->sectionSize(0), designed);
}

TEST(ProcessWindow, AnAccessibilityClientReadsAndPressesEveryLinkOfTheWindow) {
    Window w;
    // The two link classes are gathered as plain QWidget pointers so that one loop can hold them
    // to the same rules.
    QList<QWidget*> links;
    for (auto* link : w.form->findChildren<app::ClickLabel*>())
        links << link;
    for (auto* link : w.form->findChildren<controls::LinkLabelWidget*>())
        links << link;
    // Without a fixed count, the loop below would pass even if no link widget were found.
    ASSERT_EQ(w.form->findChildren<controls::LinkLabelWidget*>().size(), 5);
    for (QWidget* link : links) {
        // Qt keeps ownership of the returned interface, so it must not be deleted here.
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(link);
        ASSERT_NE(face, nullptr) << link->objectName().toStdString();
        EXPECT_EQ(face->role(), QAccessible::Link) << link->objectName().toStdString();
        EXPECT_FALSE(face->text(QAccessible::Name).isEmpty()) << link->objectName().toStdString();
        // A widget that offers no actions has a null action interface, and the next check
        // dereferences it.
        ASSERT_NE(face->actionInterface(), nullptr) << link->objectName().toStdString();
        EXPECT_TRUE(
            face->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    }
    // Pressing "Read more about …" through the client looks the highlighted process up.
    w.ClickRow("notepad.exe");
    QAccessibleInterface* readMore =
        QAccessible::queryAccessibleInterface(w.form->findChild<QWidget*>("LinkLabel1"));
    EXPECT_EQ(readMore->text(QAccessible::Name).toStdString(), "Read more about notepad.exe");
    readMore->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // Lets anything the press has queued run before the shell call is checked.
    QCoreApplication::processEvents();
    EXPECT_NE(w.LastShellFile().find("/info.asp?fname=notepad.exe&"), std::string::npos) << w.LastShellFile();
}

TEST(ProcessWindow, TheFiveLinksWearTheirStoredLookTakeTheHoverLookAndFitTheirCaptions) {
    Window w;
    // Puts the process name into the first two captions, so the widths below are measured with
    // real text.
    w.ClickRow("notepad.exe");
    for (const char* name : {"LinkLabel1", "LinkLabel2", "LinkLabel3", "LinkLabel4", "LinkLabel5"}) {
        auto* link = w.form->findChild<controls::LinkLabelWidget*>(name);
        ASSERT_NE(link, nullptr) << name;
        const controls::LinkLabelProperties& p = link->link().properties();
        EXPECT_EQ(p.HyperLink, "") << name;
        EXPECT_EQ(link->lblLink()->font().family(), "Arial") << name;
        EXPECT_TRUE(link->lblLink()->font().underline()) << name;
        EXPECT_EQ(link->lblLink()->palette().color(QPalette::WindowText), QColor(0, 0, 255)) << name;
        EXPECT_EQ(link->lblLink()->cursor().shape(), Qt::PointingHandCursor) << name;
        EXPECT_EQ(link->focusPolicy(), Qt::StrongFocus) << name;
        // Hovered, the caption is bold: it must still fit in the control.
        link->MouseTimerTick();
        // A move with no button held is a hover. It is built by hand and sent straight to the
        // label, so the result does not depend on where the real pointer is.
        QMouseEvent move(QEvent::MouseMove, QPointF(2, 2), link->lblLink()->mapToGlobal(QPointF(2, 2)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        // sendEvent returns after the event has been handled, so the new look can be checked at
        // once.
        QCoreApplication::sendEvent(link->lblLink(), &move);
        EXPECT_TRUE(link->lblLink()->font().bold()) << name;
        EXPECT_EQ(link->lblLink()->palette().color(QPalette::WindowText), QColor(0, 0, 128)) << name;
        // Measured with the font the label has now: bold text is usually wider, so a caption that
        // fits in the normal look could still be cut off.
        EXPECT_LE(QFontMetrics(link->lblLink()->font()).horizontalAdvance(link->text()), link->width())
            << name;
        EXPECT_LE(link->geometry().right(), link->parentWidget()->width()) << name;
    }
    EXPECT_EQ(w.Text("LinkLabel3"), "Save Logfile");
    // "Save Logfile" also fits hovered on a screen whose fonts are half as large again.
    auto* save = w.form->findChild<controls::LinkLabelWidget*>("LinkLabel3");
    QFont larger = save->lblLink()->font();
    // Only this copy of the font grows, for example from 8 to 12 points; the control keeps its
    // width, which is what the larger text is compared with.
    larger.setPointSizeF(larger.pointSizeF() * 1.5);
    EXPECT_LE(QFontMetrics(larger).horizontalAdvance(save->text()), save->width());
    EXPECT_EQ(w.Text("LinkLabel4"), "Visit " + app::HomeSiteCaption().toStdString());
    EXPECT_EQ(w.Text("LinkLabel5"), "Visit " + app::SecondSiteCaption().toStdString());

    // From the keyboard: Space on the focused "Read more about" link looks the process up.
    auto* readMore = w.form->findChild<controls::LinkLabelWidget*>("LinkLabel1");
    // notepad.exe is still highlighted from the start of the test, so its name is expected in the
    // address.
    readMore->setFocus();
    QTest::keyClick(readMore, Qt::Key_Space);
    EXPECT_NE(w.LastShellFile().find("/info.asp?fname=notepad.exe&"), std::string::npos) << w.LastShellFile();
}

TEST(ProcessWindow, TerminatingARowAfterASortEndsExactlyTheProcessesOfItsName) {
    const struct {
        const char* name;
        // Listed in ascending order, because the recorded pids are sorted before the comparison.
        std::vector<std::uint32_t> ended;
        const char* survivor; // a name that contains this one, or is contained in it
    } cases[] = {
        {"svchost.exe", {860, 932, 1024, 1076, 1124}, "host.exe"},
        {"host.exe", {3000, 3004}, "svchost.exe"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Window w;
        // Two processes share the name host.exe, which is also the tail of svchost.exe. Matching
        // by part of a name would therefore end seven processes instead of five or two.
        for (const std::uint32_t pid : {3000u, 3004u}) {
            platform::SimProcess host;
            host.pid = pid;
            host.exeName = "host.exe";
            host.modulePath = "C:\\Tools\\host.exe";
            host.workingSet = 1024u * pid;
            w.sim->machine().processes.push_back(host);
        }
        // The processes were added after the form had loaded, so the page is opened again to list
        // them.
        w.form->ShowProcessPage();
        const std::size_t before = w.sim->machine().processes.size();

        w.ClickHeader(3); // "Threads"
        // Keeps the last row of that name, where ClickRow would take the first, so the action
        // starts from a different one of the duplicates.
        QTreeWidgetItem* last = nullptr;
        for (int i = 0; i < w.list()->topLevelItemCount(); ++i)
            if (w.list()->topLevelItem(i)->text(0) == c.name)
                last = w.list()->topLevelItem(i);
        ASSERT_NE(last, nullptr);
        w.list()->scrollToItem(last);
        QTest::mouseClick(w.list()->viewport(), Qt::LeftButton, {}, w.list()->visualItemRect(last).center());
        ASSERT_EQ(w.Highlighted(), c.name);
        ASSERT_EQ(w.Text("LinkLabel2"), std::string("Terminate ") + c.name + " Process");

        w.sim->ScriptAnswer(platform::MessageBoxResult::Yes);
        w.ClickLink("LinkLabel2");

        std::vector<std::uint32_t> ended;
        for (const auto& t : w.sim->terminations())
            ended.push_back(t.pid);
        // Sorting leaves the order of termination open, while the vector comparison still catches
        // a missing, extra or repeated pid.
        std::sort(ended.begin(), ended.end());
        EXPECT_EQ(ended, c.ended);
        EXPECT_EQ(w.sim->machine().processes.size(), before - c.ended.size());
        ASSERT_EQ(w.sim->messageBoxes().size(), 1u); // the question, and nothing to report
        EXPECT_EQ(w.sim->messageBoxes().back().text, std::string("Are you sure to terminate this process\r") + c.name);
        EXPECT_EQ(w.RowOf(c.name), -1);
        // The process with the similar name must still be listed after the page is rebuilt.
        EXPECT_NE(w.RowOf(c.survivor), -1);
        EXPECT_EQ(w.page()->currentRow(), 1); // the page was opened anew
    }
}
