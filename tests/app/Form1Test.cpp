// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Form1.h"
#include "controls/StyleButtonWidget.h"
#include "platform/sim/SimPlatform.h"
#include "process/ClsSysInfo.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <set>
#include <string_view>

using namespace quenvary;
using platform::SimPlatform;

namespace {

// The tests declare the platform before the form, so it is destroyed after the form that was built
// on it. The fixture must exist under QUENVARY_DATA_FIXTURES_DIR.
std::unique_ptr<SimPlatform> Machine(const char* fixture = "winxp.json") {
    return SimPlatform::FromFixtureFile(std::string(QUENVARY_DATA_FIXTURES_DIR) + "/" + fixture);
}

// The number of processes the machine lets the program open and read.
int ReadableProcesses(const SimPlatform& sim) {
    int n = 0;
    // Both flags are needed: a process that opens but whose modules cannot be read adds nothing.
    for (const auto& p : sim.machine().processes)
        n += p.openable && p.modulesReadable ? 1 : 0;
    return n;
}

QWidget* Child(QWidget& form, const char* name) {
    // A missing widget is reported by name and null is still returned, because a fatal ASSERT
    // cannot be used in a function that returns a value.
    auto* widget = form.findChild<QWidget*>(name);
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

} // namespace

// The form is built without switches, so it must come up unminimized. The centred place is
// computed with integer division: the left edge is (1024 - 719) / 2 = 152.
TEST(Form1, WindowHasItsCaptionFixedClientAreaAndCentredPlace) {
    auto sim = Machine();
    app::Form1 form(*sim, {});
    form.Load();
    EXPECT_EQ(form.windowTitle(), "Quenvary");
    // The designed 719 x 541 area stands whole below the menu bar; the window grows by the bar.
    const QWidget* bar = Child(form, "MenuBar");
    // With a bar of height 0 the geometry checks below would hold even if no bar were laid out, so
    // this one is fatal.
    ASSERT_GT(bar->height(), 0);
    EXPECT_EQ(Child(form, "Content")->geometry(), QRect(0, bar->height(), 719, 541));
    // For example, a bar 22 pixels high puts the content at y = 22 and makes the window 563 high.
    EXPECT_EQ(form.size(), QSize(719, 541 + bar->height()));
    EXPECT_EQ(form.minimumSize(), form.maximumSize()); // not resizable
    EXPECT_FALSE(form.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(form.windowFlags() & Qt::WindowMinimizeButtonHint);
    // Centred on the machine's 1024 x 768 desktop.
    EXPECT_EQ(form.pos(), QPoint((1024 - 719) / 2, (768 - form.height()) / 2));
    EXPECT_FALSE(form.isMinimized());
}

TEST(Form1, ItsPicturesAreDrawnInTheirPlacesWhenPainted) {
    auto sim = Machine();
    app::Form1 form(*sim, {});
    form.Load();
    // The grab renders the form into an image, so the pixels can be read in the form's own
    // coordinates without looking at the screen.
    const QImage shot = form.grab().toImage();
    // The picture's centre is mapped up to the form because its position is relative to its
    // parent, which need not be the form itself.
    const auto centre = [&](const char* name) {
        const QWidget* picture = Child(form, name);
        return shot.pixelColor(picture->mapTo(&form, picture->rect().center()));
    };
    EXPECT_EQ(centre("Image8"), QColor(0x00, 0x00, 0x80)) << "the navy separator";
    // The logo: a blue disc with a white letter.
    const QColor disc = centre("Image9");
    // Bounds are used for the disc instead of one exact colour, so its blue may vary in shade as
    // long as it stays strongly blue with little red.
    EXPECT_GT(disc.blue(), 0x70);
    EXPECT_LT(disc.red(), 0x40);
    const QWidget* logo = Child(form, "Image9");
    const QRect logoArea(logo->mapTo(&form, QPoint(0, 0)), logo->size());
    // Only pure white counts, so blended pixels at the letter's edge are left out. The limits
    // below catch both a missing letter and a missing disc: a 40 x 40 logo would need between 1
    // and 799 white pixels.
    int white = 0;
    // QRect's bottom() and right() are the last row and column inside the rectangle, hence the <=
    // in both loops.
    for (int y = logoArea.top(); y <= logoArea.bottom(); ++y)
        for (int x = logoArea.left(); x <= logoArea.right(); ++x)
            white += shot.pixelColor(x, y) == QColor(Qt::white) ? 1 : 0;
    EXPECT_GT(white, 0) << "the letter";
    EXPECT_LT(white, logoArea.width() * logoArea.height() / 2) << "the disc covers the white around it";
    // The header's band starts light blue at its left edge.
    const QWidget* header = Child(form, "Image10");
    EXPECT_EQ(shot.pixelColor(header->mapTo(&form, QPoint(0, header->height() / 2))),
              QColor(0xE8, 0xEE, 0xF8));
}

// A button whose left edge is at or beyond the form's width cannot be seen at all. Load() is not
// called here, so the places set by the constructor are what is checked.
TEST(Form1, PageButtonsLieOutsideTheVisibleArea) {
    auto sim = Machine();
    app::Form1 form(*sim, {});
    for (const char* name : {"StyleButton4", "StyleButton5", "StyleButton3", "Command1", "StyleButton7"})
        EXPECT_GE(Child(form, name)->x(), form.width()) << name;
}

// Three separate routes are tested: the Tab key, the accessibility tree and a click made by code.
// The first two must miss the buttons, the last must still work.
TEST(Form1, PageButtonsAreNeitherTabbedToNorAnnouncedYetStillPress) {
    auto sim = Machine();
    app::Form1 form(*sim, {});
    form.Load();
    const char* const pageButtons[] = {"StyleButton4", "StyleButton5", "StyleButton3", "Command1", "StyleButton7"};
    std::vector<QWidget*> buttons;
    for (const char* name : pageButtons)
        buttons.push_back(Child(form, name));

    // Tab round the whole window: the focus never lands on one of them.
    QApplication::setActiveWindow(&form);
    // Keyboard focus belongs to the active window, so the Tab presses below mean nothing until the
    // form has become active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    std::set<QWidget*> reached;
    // The focus is read again before each press because the previous Tab may have moved it; with
    // no focus the key goes to the form. The 300 presses are meant to be more than one full round
    // of the window.
    for (int press = 0; press < 300; ++press) {
        QWidget* focused = QApplication::focusWidget();
        QTest::keyClick(focused ? focused : static_cast<QWidget*>(&form), Qt::Key_Tab);
        if (QApplication::focusWidget())
            reached.insert(QApplication::focusWidget());
    }
    // Guards the zero counts below: if Tab did nothing, the set would be empty and they would pass
    // without proving anything.
    EXPECT_GT(reached.size(), 5u) << "Tab moved the focus nowhere";
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        EXPECT_EQ(reached.count(buttons[i]), 0u) << pageButtons[i] << " took the focus";
        EXPECT_EQ(buttons[i]->focusPolicy(), Qt::NoFocus) << pageButtons[i];
    }

    // Nowhere below the window in its accessibility tree.
    std::vector<QAccessibleInterface*> pending{QAccessible::queryAccessibleInterface(&form)};
    int visited = 0;
    // Depth-first walk with its own stack instead of recursion. An interface is taken off,
    // compared with the five buttons, and its children are put on for later.
    while (!pending.empty()) {
        QAccessibleInterface* face = pending.back();
        pending.pop_back();
        // An upper bound on the walk, so a tree that leads back into itself fails the test instead
        // of looping forever.
        ASSERT_LT(++visited, 20000);
        for (std::size_t i = 0; i < buttons.size(); ++i)
            EXPECT_NE(face->object(), buttons[i]) << pageButtons[i] << " is announced";
        for (int c = 0; c < face->childCount(); ++c)
            if (QAccessibleInterface* child = face->child(c))
                pending.push_back(child);
    }
    // As with the Tab count, a walk that ended after a few nodes would find no button and pass for
    // the wrong reason.
    EXPECT_GT(visited, 20) << "the window's tree was not walked";

    // Pressed by code they still act.
    static_cast<controls::StyleButtonWidget*>(Child(form, "StyleButton3"))->click();
    // Waits up to 100 x 20 ms, about two seconds, while events are processed, and stops as soon as
    // the page shows. isVisibleTo() asks about visibility relative to the form, so it does not
    // depend on the form itself being shown.
    for (int wait = 0; wait < 100 && !form.page("Frame2")->isVisibleTo(&form); ++wait)
        QTest::qWait(20);
    EXPECT_TRUE(form.page("Frame2")->isVisibleTo(&form));
}

TEST(Form1, StartsOnTheProcessPageWithTheNumberOfReadableProcesses) {
    auto sim = Machine();
    app::Form1 form(*sim, {});
    form.Load();
    EXPECT_TRUE(form.page("Frame5")->isVisibleTo(&form));
    for (const char* other : {"Frame1", "Frame2", "Frame6"})
        EXPECT_FALSE(form.page(other)->isVisibleTo(&form)) << other;
    EXPECT_EQ(form.pageTitle()->text(), "Process Manager");
    // The label and the list are compared with the same count taken from the fixture, so they must
    // agree with each other as well as with the machine.
    EXPECT_EQ(form.processCount()->text().toInt(), ReadableProcesses(*sim));
    EXPECT_EQ(form.processList()->topLevelItemCount(), ReadableProcesses(*sim));
    // Filling the list opens processes, and no handle may be left open once Load() has returned.
    EXPECT_EQ(sim->openProcessHandles(), 0);
    EXPECT_EQ(form.processPageOpenings(), 1);
}

TEST(Form1, SwitchGOpensTheProcessPageOnceMore) {
    auto sim = Machine();
    app::Form1 form(*sim, app::ReadCommandLine("g"));
    form.Load();
    // One opening comes from the normal start and one from the switch.
    EXPECT_EQ(form.processPageOpenings(), 2);
    EXPECT_TRUE(form.page("Frame5")->isVisibleTo(&form));
}

TEST(Form1, SwitchSStartsMinimizedAndTheCloseBoxStillEndsTheProgram) {
    auto sim = Machine();
    // The blanks and the capital letter go through ReadCommandLine, so this also covers the way
    // from a raw line to the window's state.
    app::Form1 form(*sim, app::ReadCommandLine(" S "));
    form.Load();
    EXPECT_TRUE(form.isMinimized());
    form.close();
    // The exit code is optional, so its presence is asserted before it is dereferenced below.
    ASSERT_TRUE(sim->exitCode().has_value());
    EXPECT_EQ(*sim->exitCode(), 0);
}

TEST(Form1, EndButtonEndsTheProgram) {
    auto sim = Machine();
    app::Form1 form(*sim, {});
    form.Load();
    QTest::mouseClick(Child(form, "StyleButton1"), Qt::LeftButton);
    EXPECT_TRUE(sim->exitCode().has_value());
}

// The process page comes last in the table because it already shows after Load(): tried first, its
// action could do nothing and still pass.
TEST(Form1, PageActionsShowOnePageWithItsTexts) {
    auto sim = Machine();
    app::Form1 form(*sim, {});
    form.Load();
    const struct {
        void (app::Form1::*action)();
        const char* frame;
        const char* title;
        const char* descriptionStart;
    } pages[] = {
        {&app::Form1::ShowMemoryPage, "Frame1", "Memory Optimizer", "Optimize Ram will free up"},
        {&app::Form1::ShowOptionsPage, "Frame2", "Options", "Set Memory optimization options"},
        {&app::Form1::ShowTuningPage, "Frame6", "Tune Windows", "You Could use this option"},
        {&app::Form1::ShowProcessPage, "Frame5", "Process Manager", "View all running programs"},
    };
    for (const auto& p : pages) {
        (form.*p.action)();
        // The three other frames are checked along with the expected one, so a page left visible
        // under the new one is caught.
        for (const char* frame : {"Frame1", "Frame2", "Frame5", "Frame6"})
            EXPECT_EQ(form.page(frame)->isVisibleTo(&form), QString(frame) == p.frame)
                << p.title << " " << frame;
        EXPECT_EQ(form.pageTitle()->text(), p.title);
        EXPECT_TRUE(form.pageDescription()->text().startsWith(p.descriptionStart)) << p.title;
    }
    // The options and tuning pages move to the memory page's place; the others keep theirs.
    form.ShowOptionsPage();
    // The places are compared after the pages have been shown, since showing them is what moves
    // them. The process page is checked last, to see that the moves of the others left it alone.
    EXPECT_EQ(form.page("Frame2")->pos(), form.page("Frame1")->pos());
    form.ShowTuningPage();
    EXPECT_EQ(form.page("Frame6")->pos(), form.page("Frame1")->pos());
    EXPECT_EQ(form.page("Frame5")->pos(), QPoint(4, 91));
}

TEST(Form1, KeyboardShortcutsRunThePageActions) {
    auto sim = Machine();
    app::Form1 form(*sim, {});
    form.Load();
    QApplication::setActiveWindow(&form);
    const struct {
        Qt::Key key;
        const char* frame;
    } keys[] = {{Qt::Key_1, "Frame1"}, {Qt::Key_2, "Frame2"}, {Qt::Key_4, "Frame6"}, {Qt::Key_3, "Frame5"}};
    // Ctrl+3 is pressed last, when another page is showing, so its check proves a real switch and
    // its opening adds exactly one to the count.
    for (const auto& k : keys) {
        QTest::keyClick(&form, k.key, Qt::ControlModifier);
        EXPECT_TRUE(form.page(k.frame)->isVisibleTo(&form)) << k.frame;
    }
    EXPECT_EQ(form.processPageOpenings(), 2); // start-up and Ctrl+3
}

// A user who has read nothing reaches every page and the footer's actions from the menu bar.
TEST(Form1, MenuBarReachesEveryPageAndTheFootersActions) {
    auto sim = Machine();
    app::Form1 form(*sim, {});
    form.Load();
    auto* bar = form.findChild<QMenuBar*>("MenuBar");
    ASSERT_NE(bar, nullptr);
    // The bar holds a single menu, and the items below are looked up in that menu only.
    ASSERT_EQ(bar->actions().size(), 1);
    QMenu* menu = bar->actions().front()->menu();
    ASSERT_NE(menu, nullptr);
    // Finds an item by its exact text. A missing one is recorded as a failure and null is
    // returned, so the page loop asserts the result before using it.
    const auto item = [&](const QString& text) -> QAction* {
        for (QAction* action : menu->actions())
            if (action->text() == text)
                return action;
        ADD_FAILURE() << "no menu item " << text.toStdString();
        return nullptr;
    };
    const struct {
        const char* text;
        const char* keys;
        const char* frame;
    } pages[] = {{"Options", "Ctrl+2", "Frame2"},
                 {"Memory Optimizer", "Ctrl+1", "Frame1"},
                 {"Tune Windows", "Ctrl+4", "Frame6"},
                 {"Process Manager", "Ctrl+3", "Frame5"}};
    for (const auto& p : pages) {
        QAction* action = item(p.text);
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->shortcut(), QKeySequence(p.keys)) << p.text;
        action->trigger();
        // Lets pending events run before the frames are examined, so a page switch that is
        // finished through the event loop is counted too.
        QApplication::processEvents();
        for (const char* frame : {"Frame1", "Frame2", "Frame5", "Frame6"})
            EXPECT_EQ(form.page(frame)->isVisibleTo(&form), QString(frame) == p.frame)
                << p.text << " " << frame;
    }
    EXPECT_EQ(form.processPageOpenings(), 2); // start-up and the menu

    for (const char* text : {"Optimize", "Check All Processes Online", "Save Log File", "Help", "End"})
        EXPECT_NE(item(text), nullptr);
    EXPECT_EQ(item("Optimize")->shortcut(), QKeySequence("Ctrl+O"));
    EXPECT_EQ(item("Help")->shortcut(), QKeySequence(Qt::Key_F1));
    // The calls so far are counted first, so that exactly one new call can be tied to the Help
    // item.
    const std::size_t opened = sim->shellCalls().size();
    item("Help")->trigger();
    ASSERT_EQ(sim->shellCalls().size(), opened + 1);
    EXPECT_EQ(sim->shellCalls().back().file, "C:\\Program Files\\Quenvary\\Vadariza.chm");
    // "End" is triggered last because it ends the program; the checks before it need a running
    // form.
    item("End")->trigger();
    EXPECT_TRUE(sim->exitCode().has_value());
}

TEST(Form1, EveryLabelOfTheHelpArrayOpensTheHelpFile) {
    auto sim = Machine();
    app::Form1 form(*sim, {});
    form.Load();
    form.ShowMemoryPage();
    // The count is taken after the page is shown, so only the three clicks can account for the
    // difference.
    const auto before = sim->shellCalls().size();
    for (const char* name : {"Label2(17)", "Label2(26)", "Label2(33)"})
        QTest::mouseClick(Child(form, name), Qt::LeftButton);
    ASSERT_EQ(sim->shellCalls().size(), before + 3);
    // Only the last call, from "Label2(33)", is examined in detail; the two other labels are
    // covered by the count.
    const auto& call = sim->shellCalls().back();
    EXPECT_EQ(call.verb, "Open");
    EXPECT_EQ(call.file, "C:\\Program Files\\Quenvary\\Vadariza.chm");
    EXPECT_EQ(call.parameters, "");
    EXPECT_EQ(call.directory, "C:\\");
    EXPECT_EQ(call.showCommand, 1);
    // One such call is expected for each of the three clicks.
    EXPECT_EQ(sim->notTopMostCalls(), 3);
}

TEST(Form1, WebLinksOpenTheStoredAddressOrTheShippedDocumentation) {
    auto sim = Machine();
    app::Form1 form(*sim, {});
    form.Load();
    // No address has been stored by the test yet, so the link falls back to the page in the
    // program's docs folder.
    QTest::mouseClick(Child(form, "Image5"), Qt::LeftButton);
    ASSERT_FALSE(sim->shellCalls().empty());
    EXPECT_EQ(sim->shellCalls().back().verb, "OPEN");
    EXPECT_EQ(sim->shellCalls().back().file, "C:\\Program Files\\Quenvary\\docs\\lookup.html");
    EXPECT_EQ(sim->shellCalls().back().directory, "C:\\Program Files\\Quenvary");
    EXPECT_EQ(sim->shellCalls().back().showCommand, 0);

    // A stored address wins.
    platform::HKEY key = 0;
    ASSERT_EQ(sim->registry().RegCreateKeyEx(platform::HKEY_LOCAL_MACHINE,
                                             "software\\voskar\\quenvary\\ramopt", 0, 0x2003F, key),
              0);
    const std::string site = "https://example.org/quenvary";
    // REG_SZ data carries its terminating null, so the 28 characters are stored as 29 bytes.
    std::vector<std::uint8_t> bytes(site.begin(), site.end());
    bytes.push_back(0);
    ASSERT_EQ(sim->registry().RegSetValueEx(key, "SecondSite", platform::REG_SZ, bytes), 0);
    sim->registry().RegCloseKey(key);
    // The address was written after Load(), so the link must pick it up later than start-up, not
    // keep one read at loading. The click goes to the inner "lblLink" widget of the link control.
    QTest::mouseClick(Child(form, "LinkLabel5")->findChild<QWidget*>("lblLink"), Qt::LeftButton);
    EXPECT_EQ(sim->shellCalls().back().file, site);
}

TEST(Form1, Windows98IsRefusedWithTheTwoLineMessageAndTheProgramEnds) {
    auto sim = Machine("win98.json");
    app::Form1 form(*sim, {});
    form.Load();
    // Fatal, because front() on an empty list is undefined; the exact count also rules out a
    // second message.
    ASSERT_EQ(sim->messageBoxes().size(), 1u);
    const auto& box = sim->messageBoxes().front();
    EXPECT_EQ(box.title, "Error");
    EXPECT_EQ(box.text,
              "This application will not run on a non Windows NT machine!\r\nThis program will now close!");
    EXPECT_EQ(box.icon, platform::MessageBoxIcon::Critical);
    // Refusal has two visible effects: an exit code is set and the window is not shown.
    EXPECT_TRUE(sim->exitCode().has_value());
    EXPECT_FALSE(form.isVisible());
}

TEST(Form1, AFailedInitialisationSkipsTheFirstFillButThePageStillLists) {
    auto sim = Machine();
    // The version is removed before the form is built, so both its constructor and Load() see the
    // altered machine.
    sim->machine().shellVersion.reset(); // the shell library's version cannot be read
    app::Form1 form(*sim, {});
    form.Load();
    // Unlike the Windows 98 refusal, this failure does not end the program.
    EXPECT_FALSE(sim->exitCode().has_value());
    // The process page's own rebuild still enumerates, since the platform was recorded.
    EXPECT_EQ(form.processList()->topLevelItemCount(), ReadableProcesses(*sim));
    EXPECT_EQ(form.processCount()->text().toInt(), ReadableProcesses(*sim));
    EXPECT_EQ(form.processPageOpenings(), 1);
    // The error number is still there after the page has listed the processes, so the later
    // success does not clear it.
    EXPECT_EQ(form.sysInfo()->iErrNo(), 2);
}

TEST(Form1, ItsButtonsAreDrawnPushButtonsNamedByTheirCaptions) {
    auto sim = Machine();
    app::Form1 form(*sim, {});
    form.Load();
    const struct {
        const char* name;
        const char* caption;
        std::int32_t look;
    } buttons[] = {
        {"StyleButton4", "Process", 8},
        {"StyleButton5", "Main Window", 8},
        {"StyleButton3", "Options", 8},
        {"Command1", "Optimize", 8},
        {"StyleButton7", "Tune Windows", 8},
        {"StyleButton9", "Optimize for Speed", 8},
        {"StyleButton10", "Optimize for low memo", 8},
        {"StyleButton8", "Best Speed", 8},
        {"StyleButton11", "Best effects", 8},
        {"Command6", "Check All Processes Online", 14},
        {"StyleButton1", "End", 14},
        {"StyleButton12", "Help", 14},
        {"StyleButton2", "Save Settings", 2},
        {"StyleButton6", "Kill Process", 2},
    };
    // Each button is checked for its look, its focus policy and what a screen reader gets: role,
    // name and a press action. The null checks are fatal because the lines after them dereference
    // the pointers.
    for (const auto& b : buttons) {
        auto* button = form.findChild<controls::StyleButtonWidget*>(b.name);
        ASSERT_NE(button, nullptr) << b.name;
        EXPECT_EQ(button->button().properties().ButtonType, b.look) << b.name;
        // The page buttons lie out of sight and take no focus; the menu bar reaches their actions.
        const std::set<std::string_view> pageButtons = {"StyleButton4", "StyleButton5", "StyleButton3",
                                                        "Command1", "StyleButton7"};
        // The set holds string_views, so names are compared by their characters; a set of plain
        // char pointers would compare addresses.
        const bool pageButton = pageButtons.count(b.name) > 0;
        EXPECT_EQ(button->focusPolicy(), pageButton ? Qt::NoFocus : Qt::StrongFocus) << b.name;
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(button);
        ASSERT_NE(face, nullptr) << b.name;
        EXPECT_EQ(face->role(), QAccessible::Button) << b.name;
        EXPECT_EQ(face->text(QAccessible::Name).toStdString(), b.caption) << b.name;
        ASSERT_NE(face->actionInterface(), nullptr) << b.name;
        EXPECT_TRUE(
            face->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()))
            << b.name;
    }
    // The page buttons wear their solid blocks; "Save Settings" its own icon left of the caption.
    const auto& optimize = form.findChild<controls::StyleButtonWidget*>("Command1")->button();
    // The corner pixel is read from the button's own surface, not from a grab of the window, since
    // this button lies outside the visible area.
    EXPECT_EQ(optimize.surface().PixelAt(0, 0), 0xB78F77u);
    const auto& save = form.findChild<controls::StyleButtonWidget*>("StyleButton2")->button();
    // The picture must exist before its size and place mean anything, so this check is fatal.
    ASSERT_TRUE(save.properties().PictureNormal);
    EXPECT_EQ(save.pictureSize(), QSize(16, 16));
    // The picture's right edge, its x plus its width of 16, must end before the caption begins: a
    // picture at x = 6 needs a caption starting at 23 or later.
    EXPECT_LT(save.picturePosition().x() + 16, save.captionRect().left);

    // A screen reader pressing "End" ends the program as a click does.
    QAccessible::queryAccessibleInterface(Child(form, "StyleButton1"))
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::pressAction());
    // Processes pending events before the exit code is read, in case the press is carried out
    // through the event loop.
    QCoreApplication::processEvents();
    EXPECT_TRUE(sim->exitCode().has_value());
}

TEST(Form1, TheFooterButtonsAnswerTheSpaceBar) {
    auto sim = Machine();
    app::Form1 form(*sim, {});
    form.Load();
    QWidget* end = Child(form, "StyleButton1");
    // The button is given the focus first, as a keyboard user would reach it before pressing a
    // key.
    end->setFocus();
    // Press and release are sent separately so the state between them can be checked; keyClick()
    // would send both at once and hide which of them ends the program.
    QTest::keyPress(end, Qt::Key_Space);
    EXPECT_FALSE(sim->exitCode().has_value()); // the press only shows the button down
    QTest::keyRelease(end, Qt::Key_Space);
    EXPECT_TRUE(sim->exitCode().has_value());
}
