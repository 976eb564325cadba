// SPDX-License-Identifier: GPL-3.0-or-later
// The tuning page inside the main window: Ctrl+4 shows the stored states, the user's clicks,
// slider moves and presets write, the controls stand at their places and are named for screen
// readers; on the Linux host every control says where its values go.
#include "app/TuningPage.h"
#include "app/Form1.h"
#include "app/LongWork.h"
#include "controls/StyleButtonWidget.h"
#include "platform/host/HostPlatform.h"
#include "platform/sim/SimPlatform.h"
#include "registry/RegistryAccess.h"
#include "support/TempFolder.h"
#include "tuning/Tweaks.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

namespace {

using namespace quenvary;
using platform::HKEY_CURRENT_USER;
using platform::HKEY_LOCAL_MACHINE;

// Relative to HKEY_LOCAL_MACHINE, which the tests pass separately as the root. The path goes
// through CurrentControlSet, while the host test's tooltips name the same key by ControlSet001.
const char* const kMemoryManagement =
    "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Memory Management";
const char* const kFileSystem = "SYSTEM\\CurrentControlSet\\Control\\FileSystem";
const char* const kServer = "SYSTEM\\CurrentControlSet\\Services\\lanmanserver\\parameters";

// Gives each test its own simulated machine loaded from the winxp.json fixture, so values written
// by one test are not seen by the next. The form and the test's own registry object work on the
// same simulated registry: a test plants values with Store before the page is shown and afterwards
// reads back what the page wrote.
class TuningPageTest : public ::testing::Test {
protected:
    // Must stay declared before registry, which is built from references that sim hands out;
    // members are initialised in the order of declaration and destroyed in reverse.
    std::unique_ptr<platform::SimPlatform> sim =
        platform::SimPlatform::FromFixtureFile(std::string(QUENVARY_DATA_FIXTURES_DIR) + "/winxp.json");
    registry::RegistryAccess registry{sim->registry(), sim->dialogs(), sim->files(), "Quenvary"};

    // Plants a value under the program's own tuning key, before the page loads it. The function
    // returns void because ASSERT_TRUE needs that; a failed write ends this helper but not the
    // test that called it.
    void Store(const std::string& name, const std::string& text) {
        ASSERT_TRUE(registry.WriteRegString(HKEY_LOCAL_MACHINE, tuning::kTuneKey, name, text));
    }
    // Returns nullopt when the value cannot be read, so a test can tell a value that was not
    // written from one that holds an empty text. Comparing the result with a literal also fails
    // when the value is missing.
    std::optional<std::string> Read(platform::HKEY root, const std::string& key, const std::string& name) {
        std::string text;
        if (!registry.ReadRegString(root, key, name, text))
            return std::nullopt;
        return text;
    }
    // Reads the program's own copy of a setting. A control has two places to check: this key, and
    // the Windows key where the setting takes effect.
    std::optional<std::string> Stored(const std::string& name) {
        return Read(HKEY_LOCAL_MACHINE, tuning::kTuneKey, name);
    }
    // The values a test wants the page to find must be stored before the page is shown. The form
    // is made the active window so that keyboard shortcuts and focus work in it. Visibility is
    // asked with isVisibleTo, which answers for a widget as if the given ancestor were shown.
    std::unique_ptr<app::Form1> Start() {
        auto form = std::make_unique<app::Form1>(*sim, app::StartOptions{});
        form->Load();
        QApplication::setActiveWindow(form.get());
        return form;
    }
    static void PressCtrl4(app::Form1& form) { QTest::keyClick(&form, Qt::Key_4, Qt::ControlModifier); }
    // A click on the box's square.
    static void ClickSquare(QCheckBox* box) {
        // Without a position QTest clicks the middle of the widget, which can lie beyond the box
        // and its caption when the widget is wider than both. Six pixels from the left at half
        // height hits the square.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
    }
};

// Names "0" to "3" hold the boxes' states and "s1" and "s2" the sliders' values. Name "1" is left
// out on purpose, to show that a box without a stored value stays off just like box 3 with its
// stored 0.
TEST_F(TuningPageTest, Ctrl4ShowsThePageWithTheStoredStates) {
    Store("0", "1");
    Store("2", "1");
    Store("3", "0");
    // The store holds the cache size and not the slider's position: at 12032 a step, 120320 is
    // position 10. For "s2" the stored number is the position itself.
    Store("s1", "120320");
    Store("s2", "3");
    auto form = Start();
    app::TuningPage& page = *form->tuningPage();
    // Nothing is loaded before the page is shown: the boxes keep their design state.
    EXPECT_FALSE(page.check2(0)->isChecked());
    // The tuning key already asks for 1 here, so the fixture's 0 shows that building and loading
    // the form applied nothing.
    EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, kMemoryManagement, "LargeSystemCache"), "0"); // the machine's own

    PressCtrl4(*form);
    EXPECT_TRUE(form->page("Frame6")->isVisibleTo(form.get()));
    EXPECT_EQ(form->pageTitle()->text(), "Tune Windows");
    // Indexed like check2: 0 and 2 were stored as 1, 1 has no stored value and 3 was stored as 0.
    const bool shown[] = {true, false, true, false};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(page.check2(i)->isChecked(), shown[i]) << i;
    // 120320 / 12032 = 10.
    EXPECT_EQ(page.slider1()->value(), 10);
    EXPECT_EQ(page.slider2()->value(), 3);
    EXPECT_EQ(page.label2_24()->text(), "maximum system performance-high memory usage");
    EXPECT_EQ(page.label2_23()->text(), "338400 Kb windows cache"); // not touched by the showing
    // The boxes that turned on wrote their values; placing the sliders wrote nothing.
    EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, kMemoryManagement, "LargeSystemCache"), "1");
    EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, kFileSystem, "NtfsDisable8dot3NameCreation"), "1");
    // The slider was moved by the program from 28 to 10, so its change handling must tell that
    // apart from a user's move. The value being absent, and not merely unchanged, shows that no
    // write took place.
    EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, kMemoryManagement, "IoPageLockLimit"), std::nullopt);
    EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, kServer, "size"), std::nullopt);
    EXPECT_EQ(Stored("s1"), "120320");
}

// One long run in which the steps build on each other: the presets start from the state the clicks
// and slider moves left, so moving a step changes what the later checks prove.
TEST_F(TuningPageTest, ClicksSliderMovesAndPresetsWrite) {
    auto form = Start();
    PressCtrl4(*form);
    app::TuningPage& page = *form->tuningPage();

    // A click has two effects to check, the state kept under the tuning key and the value in the
    // Windows key.
    ClickSquare(page.check2(1));
    EXPECT_TRUE(page.check2(1)->isChecked());
    EXPECT_EQ(Stored("1"), "1");
    EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, kMemoryManagement, "DisablePagingExecutive"), "1");
    ClickSquare(page.check2(3));
    EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, kFileSystem, "NtfsDisableLastAccessUpdate"), "1");
    // An accessibility client's Toggle writes as a click does.
    QAccessible::queryAccessibleInterface(page.check2(0))
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(page.check2(0)->isChecked());
    EXPECT_EQ(Stored("0"), "1");
    EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, kMemoryManagement, "LargeSystemCache"), "1");

    // The user moves Slider1 down one step from 28 and Slider2 up one from 1.
    page.slider1()->setFocus();
    // One key press moves the slider by one step, so the new size is 27 x 12032 = 324864. The
    // label, the Windows value and the stored value must all show that number.
    QTest::keyClick(page.slider1(), Qt::Key_Left);
    EXPECT_EQ(page.slider1()->value(), 27);
    EXPECT_EQ(page.label2_23()->text(), "324864 Kb windows cache");
    EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, kMemoryManagement, "IoPageLockLimit"), "324864");
    EXPECT_EQ(Stored("s1"), "324864");
    page.slider2()->setFocus();
    QTest::keyClick(page.slider2(), Qt::Key_Right);
    EXPECT_EQ(page.label2_24()->text(), "tune for minimal memory usage");
    // The position is written as it stands, 2 for the second of four, both to Windows and to "s2".
    EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, kServer, "size"), "2");
    EXPECT_EQ(Stored("s2"), "2");

    // The form has pumped events before this point, so the check takes the difference and not the
    // total.
    const int pumps = sim->pumpCount();
    QTest::mouseClick(form->findChild<controls::StyleButtonWidget*>("StyleButton9"), Qt::LeftButton);
    // A lower bound, because event handling started by the preset may pump more often than the
    // preset itself.
    EXPECT_GE(sim->pumpCount() - pumps, 4);
    // Boxes 0, 1 and 3 were on already; box 2 is the one the preset has to turn on.
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(page.check2(i)->isChecked()) << i;
    // The preset brings its own number. At 12032 a step, 261834 falls between positions 21 and 22,
    // so it cannot have come from the slider, whose last write was 324864.
    EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, kMemoryManagement, "IoPageLockLimit"), "261834");
    EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, kServer, "size"), "3");
    // The preset leaves the sliders and their texts as they were.
    EXPECT_EQ(page.slider1()->value(), 27);
    EXPECT_EQ(page.label2_24()->text(), "tune for minimal memory usage");

    QTest::mouseClick(form->findChild<controls::StyleButtonWidget*>("StyleButton10"), Qt::LeftButton);
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(page.check2(i)->isChecked()) << i;
    // Turning a box off stores the text 0 and does not remove the value, so the off state is found
    // again at the next load.
    EXPECT_EQ(Stored("0"), "0");
    // The kernel box was on, so turning it off wrote 0 over the preset's 1.
    EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, kMemoryManagement, "DisablePagingExecutive"), "0");
    EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, kMemoryManagement, "IoPageLockLimit"), "1024");

    // These two buttons write under HKEY_CURRENT_USER. Running StyleButton8 first leaves zeros
    // behind, so the ones read after StyleButton11 must come from that second click.
    QTest::mouseClick(form->findChild<controls::StyleButtonWidget*>("StyleButton8"), Qt::LeftButton);
    EXPECT_EQ(Read(HKEY_CURRENT_USER, "Control Panel\\Desktop\\WindowMetrics", "MinAnimate"), "0");
    EXPECT_EQ(Read(HKEY_CURRENT_USER, "Control Panel\\Desktop", "DragFullWindows"), "0");
    QTest::mouseClick(form->findChild<controls::StyleButtonWidget*>("StyleButton11"), Qt::LeftButton);
    EXPECT_EQ(Read(HKEY_CURRENT_USER, "Control Panel\\Desktop\\WindowMetrics", "MinAnimate"), "1");
    EXPECT_EQ(Read(HKEY_CURRENT_USER, "Control Panel\\Desktop", "DragFullWindows"), "1");
    // Covers the whole run: a write that failed with a message to the user would have left an
    // entry here.
    EXPECT_TRUE(sim->messageBoxes().empty());
}

// Checks that a preset pressed while a tick is under way is put off and not lost.
TEST_F(TuningPageTest, PresetPressedDuringATickOfTimer1RunsAfterIt) {
    auto form = Start();
    PressCtrl4(*form);
    app::TuningPage& page = *form->tuningPage();
    auto* longWork = form->findChild<app::LongWork*>();
    ASSERT_NE(longWork, nullptr);
    {
        // Stands for a running tick for as long as the object lives. The inner block ends it
        // before the events are processed; without the block the tick would last to the end of the
        // test.
        const app::LongWork::Tick tick(*longWork);
        // click() calls the button's handlers before it returns, so the box still being off on the
        // next line shows that the preset was put off and not just slow.
        form->findChild<controls::StyleButtonWidget*>("StyleButton9")->click();
        EXPECT_FALSE(page.check2(0)->isChecked());
    }
    // Gives the waiting preset its chance to run now that the tick is over.
    QCoreApplication::processEvents();
    EXPECT_TRUE(page.check2(0)->isChecked());
}

TEST_F(TuningPageTest, ControlsStandAtTheirPlacesWithCaptionsAndAccessibleNames) {
    auto form = Start();
    PressCtrl4(*form);
    QWidget* frame6 = form->page("Frame6");
    // The names are Qt object names, index in brackets included, and findChild looks the widgets
    // up by them. The values are the design state, so the table holds only while nothing is stored
    // and nothing has been moved.
    const struct {
        const char* name;
        QPoint place; // pixels inside Frame6
        const char* caption;
    } controls[] = {
        {"Label2(22)", {53, 12}, "Memory and System Performance."},
        {"Check2(0)", {62, 38}, "Use large System cache."},
        {"Check2(1)", {62, 58}, "Improve Core Kernel Performance."},
        {"Label2(20)", {80, 84}, "Windows Cache Optimization."},
        {"Slider1", {82, 101}, "Windows Cache Optimization."},
        {"Label2(23)", {159, 128}, "338400 Kb windows cache"},
        {"Label2(21)", {84, 157}, "Tune-up server performance"},
        {"Slider2", {82, 173}, "Tune-up server performance"},
        {"Label2(24)", {84, 204}, "tune for minimal memory usage"},
        {"StyleButton9", {432, 165}, "Optimize for Speed"},
        {"StyleButton10", {432, 194}, "Optimize for low memo"},
        {"Label2(25)", {53, 238}, "Other Performance Tweaks."},
        {"Check2(3)", {62, 267}, "Disable Time last access on files."},
        {"Check2(2)", {62, 287}, "Disable 8.3 filename creation."},
        {"StyleButton8", {432, 297}, "Best Speed"},
        {"StyleButton11", {432, 326}, "Best effects"},
    };
    for (const auto& c : controls) {
        auto* widget = frame6->findChild<QWidget*>(c.name);
        // An assertion and not an expectation, because the lines below use the pointer.
        ASSERT_NE(widget, nullptr) << c.name;
        // pos() counts from the widget's parent, so putting a control into a container of its own
        // would change the number even if it stayed at the same spot on the screen.
        EXPECT_EQ(widget->pos(), c.place) << c.name;
        EXPECT_TRUE(widget->isVisibleTo(frame6)) << c.name;
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            EXPECT_EQ(label->text(), c.caption) << c.name;
        } else {
            // What a screen reader reads: the name set, or a drawn button's caption.
            EXPECT_EQ(QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name), c.caption)
                << c.name;
            // Check boxes and drawn buttons have a visible text to compare as well; the sliders
            // are no buttons and are judged by their accessible name alone.
            if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
                EXPECT_EQ(button->text(), c.caption) << c.name;
            }
        }
        // Every control lies inside the page.
        EXPECT_TRUE(frame6->rect().contains(widget->geometry())) << c.name;
    }
    auto* slider1 = form->tuningPage()->slider1();
    EXPECT_EQ(slider1->minimum(), 1);
    EXPECT_EQ(slider1->maximum(), 28);
    EXPECT_EQ(slider1->value(), 28);
    auto* slider2 = form->tuningPage()->slider2();
    EXPECT_EQ(slider2->minimum(), 1);
    EXPECT_EQ(slider2->maximum(), 4);
    EXPECT_EQ(slider2->value(), 1);
    // The buddy link ties the caption to the slider, for the label's shortcut and for
    // accessibility clients.
    EXPECT_EQ(form->findChild<QLabel*>("Label2(20)")->buddy(), slider1);
    // The controls stand inside their boxes.
    const QRect upper = frame6->findChild<QWidget*>("Shape3(0)")->geometry();
    const QRect lower = frame6->findChild<QWidget*>("Shape3(2)")->geometry();
    for (const char* name : {"Check2(0)", "Check2(1)", "Slider1", "Slider2", "StyleButton9", "StyleButton10"})
        EXPECT_TRUE(upper.contains(frame6->findChild<QWidget*>(name)->geometry())) << name;
    for (const char* name : {"Check2(2)", "Check2(3)", "StyleButton8", "StyleButton11"})
        EXPECT_TRUE(lower.contains(frame6->findChild<QWidget*>(name)->geometry())) << name;
    // On the sim machine the values go where Windows keeps them: no note about Linux.
    EXPECT_TRUE(form->tuningPage()->check2(0)->toolTip().isEmpty());
}

TEST_F(TuningPageTest, OtherPerformanceTweaksOpensTheHelpLikeEveryLabelOfItsArray) {
    auto form = Start();
    PressCtrl4(*form);
    // Only the growth of the list counts, so calls made while the form started do not disturb the
    // check.
    const auto before = sim->shellCalls().size();
    for (const char* name : {"Label2(25)", "Label2(22)", "Label2(24)"})
        QTest::mouseClick(form->findChild<QLabel*>(name), Qt::LeftButton);
    // Three clicks must give three calls. Asserting this first also guarantees that back() has an
    // element to return.
    ASSERT_EQ(sim->shellCalls().size(), before + 3);
    EXPECT_EQ(sim->shellCalls().back().file, "C:\\Program Files\\Quenvary\\Vadariza.chm");
}

// Builds the page alone, without Form1, over a host platform whose store is a temporary folder, so
// the test starts from a new store and leaves the user's own one alone.
TEST(TuningPageOnTheHost, EveryControlSaysItsValuesStayInTheProgramsStore) {
    // Declared first and so destroyed last, after the page, the registry and the host that use the
    // folder.
    const quenvary::testing::TempFolder store("quenvary-tuning-host");
    platform::HostPlatform host(store.str());
    registry::RegistryAccess registry{host.registry(), host.dialogs(), host.files(), "Quenvary"};
    QWidget window;
    // A child of window that lives on the stack: it must be declared after window, so that it is
    // destroyed first and takes itself off the parent's list before the parent deletes its
    // children. The same holds for page.
    app::LongWork longWork(&window);
    app::TuningPage page(&window, host, registry, longWork, [] {});

    // Each destination is a piece of the tooltip, not the whole of it. A preset writes several
    // values, and one of them is enough to recognise its list.
    const struct {
        QWidget* control;
        const char* destination;
    } controls[] = {
        {page.check2(0), "LargeSystemCache in HKEY_LOCAL_MACHINE\\SYSTEM\\ControlSet001\\Control\\Session "
                         "Manager\\Memory Management"},
        {page.check2(1),
         "DisablePagingExecutive in HKEY_LOCAL_MACHINE\\SYSTEM\\ControlSet001\\Control\\Session "
         "Manager\\Memory Management"},
        {page.check2(2),
         "NtfsDisable8dot3NameCreation in HKEY_LOCAL_MACHINE\\SYSTEM\\ControlSet001\\Control\\FileSystem"},
        {page.check2(3),
         "NtfsDisableLastAccessUpdate in HKEY_LOCAL_MACHINE\\SYSTEM\\ControlSet001\\Control\\FileSystem"},
        {page.slider1(), "IoPageLockLimit in HKEY_LOCAL_MACHINE\\SYSTEM\\ControlSet001\\Control\\Session "
                         "Manager\\Memory Management"},
        {page.slider2(),
         "size in HKEY_LOCAL_MACHINE\\SYSTEM\\ControlSet001\\Services\\lanmanserver\\parameters"},
        {page.findChild<QWidget*>("StyleButton9"),
         "size in HKEY_LOCAL_MACHINE\\SYSTEM\\ControlSet001\\Services"},
        {page.findChild<QWidget*>("StyleButton10"), "NtfsDisableLastAccessUpdate in"},
        {page.findChild<QWidget*>("StyleButton8"),
         "MinAnimate in HKEY_CURRENT_USER\\Control Panel\\Desktop\\WindowMetrics"},
        {page.findChild<QWidget*>("StyleButton11"),
         "DragFullWindows in HKEY_CURRENT_USER\\Control Panel\\Desktop"},
    };
    for (const auto& c : controls) {
        // findChild gives null for a name that does not exist, which would otherwise be used on
        // the next line.
        ASSERT_NE(c.control, nullptr);
        const QString tip = c.control->toolTip();
        EXPECT_TRUE(tip.contains("on Linux it changes nothing")) << tip.toStdString();
        EXPECT_TRUE(tip.contains(c.destination)) << tip.toStdString();
    }

    // A click lands in the store's own key, which a new store has.
    page.check2(0)->click();
    std::string text;
    // Read through CurrentControlSet, while the tooltip named ControlSet001: both paths must lead
    // to the same value in the store.
    EXPECT_TRUE(registry.ReadRegString(HKEY_LOCAL_MACHINE, kMemoryManagement, "LargeSystemCache", text));
    EXPECT_EQ(text, "1");
}

} // namespace
