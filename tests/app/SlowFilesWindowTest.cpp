// SPDX-License-Identifier: GPL-3.0-or-later
// The window on a machine whose files may not answer: a file call that sleeps (a stopped mount)
// must never hold the window's thread. The simulated XP machine stands behind doubles whose
// file and icon calls for chosen paths block until the test lets them go.
#include "app/Form1.h"
#include "app/ProcessPage.h"
#include "platform/sim/SimPlatform.h"
#include "process/FileDetails.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <string>

using namespace quenvary;
using platform::SimPlatform;

namespace {

// Calls on the blocked paths wait until Release; the others go to the simulated machine.
class Gate {
public:
    // Affects only calls that reach Pass afterwards; one that has already gone through is not held
    // back. Hence the tests block a path before the click or the load that will ask for it.
    void Block(const std::string& path) {
        std::lock_guard lock(mutex_);
        blocked_.insert(Key(path));
    }
    // Opens every path at once, not a chosen one. The set is emptied under the lock, so a woken
    // caller finds its path gone when it checks again.
    void Release() {
        std::lock_guard lock(mutex_);
        blocked_.clear();
        open_.notify_all();
    }
    // Runs on the calling thread and puts that thread to sleep. The wait gives the mutex up, so
    // Block, Release, waiting and calls for other paths still go on meanwhile.
    void Pass(const std::string& path) {
        std::unique_lock lock(mutex_);
        if (!blocked_.count(Key(path)))
            return;
        ++waiting_;
        // The predicate looks up the caller's own path again, so a spurious wake-up sends it back
        // to sleep. The mutex is held again on return, which keeps the count right.
        open_.wait(lock, [&] { return !blocked_.count(Key(path)); });
        --waiting_;
    }
    // Number of calls asleep at this moment. Tests poll it to know that a read has really reached
    // the gate before they judge the window.
    int waiting() const {
        std::lock_guard lock(mutex_);
        return waiting_;
    }

private:
    // Lower-cases the path, so "C:\WINDOWS" and "c:\windows" meet in the same entry. The cast to
    // unsigned char is needed because tolower is undefined for negative values.
    static std::string Key(std::string path) {
        for (char& c : path)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return path;
    }
    mutable std::mutex mutex_;
    std::condition_variable open_;
    std::set<std::string> blocked_;
    int waiting_ = 0;
};

// Only the calls that read content or size pass the gate; the existence check and both writes go
// straight through and never sleep here. Holds references, so the wrapped files and the gate must
// outlive it.
class SlowFiles final : public platform::FileApi {
public:
    SlowFiles(platform::FileApi& files, Gate& gate) : files_(files), gate_(gate) {}
    bool FileExists(const std::string& path) override { return files_.FileExists(path); }
    bool WritePrivateProfileString(const std::string& section, const std::string& key, const std::string& value,
                                   const std::string& file) override {
        return files_.WritePrivateProfileString(section, key, value, file);
    }
    bool WriteWholeFile(const std::string& path, const std::string& content) override {
        return files_.WriteWholeFile(path, content);
    }
    std::optional<std::string> ReadFileBytes(const std::string& path, std::size_t maxBytes) override {
        gate_.Pass(path);
        return files_.ReadFileBytes(path, maxBytes);
    }
    std::optional<std::string> ReadFileRange(const std::string& path, std::uint64_t offset,
                                             std::size_t length) override {
        gate_.Pass(path);
        return files_.ReadFileRange(path, offset, length);
    }
    std::optional<std::uint64_t> GetFileSize(const std::string& path) override {
        gate_.Pass(path);
        return files_.GetFileSize(path);
    }
    // Constant, whether or not a path is blocked at the moment.
    bool FilesMayBlock() const override { return true; }

private:
    platform::FileApi& files_;
    Gate& gate_;
};

class SlowShell final : public platform::ShellApi {
public:
    SlowShell(platform::ShellApi& shell, Gate& gate) : shell_(shell), gate_(gate) {}
    int ShellExecute(const std::string& verb, const std::string& file, const std::string& parameters,
                     const std::string& directory, int showCommand) override {
        return shell_.ShellExecute(verb, file, parameters, directory, showCommand);
    }
    std::optional<platform::FileIcons> SHGetFileInfo(const std::string& path) override {
        // Waits before the simulated shell is asked, so a blocked path yields no icon at all until
        // Release.
        gate_.Pass(path);
        return shell_.SHGetFileInfo(path);
    }

private:
    platform::ShellApi& shell_;
    Gate& gate_;
};

// The simulated machine with slow files and icons.
class SlowMachine final : public platform::Platform {
public:
    explicit SlowMachine(SimPlatform& sim) : sim_(sim), files_(sim.files(), fileGate), shell_(sim.shell(), iconGate) {}
    platform::MemoryApi& memory() override { return sim_.memory(); }
    platform::ProcessApi& processes() override { return sim_.processes(); }
    platform::ProcessFiguresApi& processFigures() override { return sim_.processFigures(); }
    platform::SystemApi& system() override { return sim_.system(); }
    platform::RegistryApi& registry() override { return sim_.registry(); }
    platform::FileApi& files() override { return files_; }
    platform::ShellApi& shell() override { return shell_; }
    platform::DialogApi& dialogs() override { return sim_.dialogs(); }
    platform::WindowApi& windows() override { return sim_.windows(); }
    platform::HotKeyApi& hotKeys() override { return sim_.hotKeys(); }
    platform::AutostartApi& autostart() override { return sim_.autostart(); }
    platform::TrayApi& tray() override { return sim_.tray(); }
    platform::RunHistoryApi& runHistory() override { return sim_.runHistory(); }
    platform::ClockApi& clock() override { return sim_.clock(); }

    // Two gates, so that a path's icon can sleep while its file still answers, and the other way
    // round. Both are declared before the doubles that refer to them, and so outlive them.
    Gate fileGate;
    Gate iconGate;

private:
    SimPlatform& sim_;
    SlowFiles files_;
    SlowShell shell_;
};

constexpr const char* kLsass = "C:\\WINDOWS\\system32\\lsass.exe";
constexpr const char* kServices = "C:\\WINDOWS\\system32\\services.exe";

// The members are declared in order of dependence: the form uses the machine, which uses the
// simulation. Destruction runs in reverse.
struct Window {
    std::unique_ptr<SimPlatform> sim =
        SimPlatform::FromFixtureFile(std::string(QUENVARY_DATA_FIXTURES_DIR) + "/winxp.json");
    std::unique_ptr<SlowMachine> machine;
    std::unique_ptr<app::Form1> form;

    explicit Window(const char* blockedIcon = nullptr) {
        // The lengths are what the tests later read in Label9: 10 characters give "10 Byte", 1234
        // give "1234 Byte".
        sim->machine().files[kLsass] = std::string(10, 'l');
        sim->machine().files[kServices] = std::string(1234, 's');
        machine = std::make_unique<SlowMachine>(*sim);
        // Must come before the form is built and loaded, or the icon could be read before its path
        // is blocked.
        if (blockedIcon)
            machine->iconGate.Block(blockedIcon);
        form = std::make_unique<app::Form1>(*machine, app::StartOptions{});
        form->Load();
    }
    // Also reached when a failed ASSERT ends a test early, so a path left blocked cannot keep a
    // worker asleep.
    ~Window() {
        // Work still asleep must return before the window may go.
        machine->fileGate.Release();
        machine->iconGate.Release();
        form.reset();
    }
    app::ProcessPage* page() const { return form->findChild<app::ProcessPage*>("Frame5"); }
    QTreeWidget* list() const { return form->processList(); }
    QString Label(const char* name) const { return form->findChild<QLabel*>(name)->text(); }
    // First row whose first column equals the name exactly, case included; -1 when there is none.
    int RowOf(const QString& name) const {
        for (int i = 0; i < list()->topLevelItemCount(); ++i)
            if (list()->topLevelItem(i)->text(0) == name)
                return i;
        return -1;
    }
    void ClickRow(const QString& name) {
        // For a missing row, topLevelItem(-1) gives null, which the ASSERT reports. That ASSERT
        // leaves only this helper; the calling test runs on.
        QTreeWidgetItem* item = list()->topLevelItem(RowOf(name));
        ASSERT_NE(item, nullptr) << name.toStdString();
        // A row outside the viewport has a rectangle outside it too, and the click would miss.
        list()->scrollToItem(item);
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, list()->visualItemRect(item).center());
    }
    // Keeps the event loop turning while it waits, so finished work can be delivered; false if
    // work remains after ten seconds.
    bool Settled() { return QTest::qWaitFor([&] { return page()->backgroundWork() == 0; }, 10000); }
};

} // namespace

TEST(SlowFilesWindow, ARowWhoseFileSleepsNeitherHoldsTheWindowNorOverwritesTheNextRow) {
    Window w;
    // Far longer than the test's waits of ten seconds, so the no-answer line cannot take the place
    // of the figures checked here.
    w.page()->SetDetailsAnswerLimit(std::chrono::minutes(5));
    ASSERT_TRUE(w.Settled());
    int ticks = 0;
    QObject::connect(w.form->findChild<QTimer*>("Timer1"), &QTimer::timeout, [&] { ++ticks; });

    w.machine->fileGate.Block(kLsass);
    w.ClickRow("lsass.exe");
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.machine->fileGate.waiting() > 0; }, 10000));
    EXPECT_EQ(w.Label("Label2(19)"), "lsass.exe");
    EXPECT_EQ(w.Label("Label9"), "") << "no figure of the row shown before stands beside the new name";

    w.ClickRow("services.exe");
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.Label("Label9") == "1234 Byte"; }, 10000)) << w.Label("Label9").toStdString();
    // Counts from the moment the second row is shown: three further ticks, about 300 ms, must come
    // while the first read is still asleep.
    const int before = ticks;
    EXPECT_TRUE(QTest::qWaitFor([&] { return ticks >= before + 3; }, 10000)) << "the window's 100 ms timer stopped";
    EXPECT_EQ(w.machine->fileGate.waiting(), 1) << "the first row's file still sleeps";

    // Now the first row's answer arrives late; if it were shown, Label9 would turn from "1234
    // Byte" to "10 Byte".
    w.machine->fileGate.Release();
    ASSERT_TRUE(w.Settled());
    QTest::qWait(50); // the late answer, had it been kept, would be shown by now
    EXPECT_EQ(w.Label("Label2(19)"), "services.exe");
    EXPECT_EQ(w.Label("Label9"), "1234 Byte");
}

TEST(SlowFilesWindow, DetailsThatDoNotAnswerInTimeSayTheFileCouldNotBeRead) {
    Window w;
    // The gate holds the read until Release, so this short limit is certain to run out first.
    w.page()->SetDetailsAnswerLimit(std::chrono::milliseconds(50));
    ASSERT_TRUE(w.Settled());
    w.machine->fileGate.Block(kServices);
    w.ClickRow("services.exe");
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.Label("Label9") == process::kNoAnswerLine; }, 10000));
    EXPECT_EQ(w.Label("Label10"), "");

    w.machine->fileGate.Release();
    ASSERT_TRUE(w.Settled());
    QTest::qWait(50);
    EXPECT_EQ(w.Label("Label9"), process::kNoAnswerLine) << "the answer that came too late is dropped";

    w.ClickRow("lsass.exe"); // a file that answers is read as before
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.Label("Label9") == "10 Byte"; }, 10000));
}

TEST(SlowFilesWindow, RowsShowAtOnceAndAnIconThatSleepsFillsInWhenItComes) {
    Window w(kLsass);
    // An index into the list, counted from 0; RowIcon below is asked with one more, so list row 0
    // is its row 1.
    const int lsass = w.RowOf("lsass.exe");
    ASSERT_GE(lsass, 0) << "the rows are shown while an icon is still being read";
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.machine->iconGate.waiting() > 0; }, 10000));
    // Finds the row anew on each call and converts to one pixel format, so that two icons can be
    // compared as images.
    const auto shown = [&](const char* name) {
        return w.list()->topLevelItem(w.RowOf(name))->icon(0).pixmap(16, 16).toImage().convertToFormat(
            QImage::Format_ARGB32);
    };
    // True when every pixel is fully transparent; an image without pixels counts as blank too.
    const auto blank = [](const QImage& image) {
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y).alpha() != 0)
                    return false;
        return true;
    };
    EXPECT_TRUE(w.page()->RowIcon(lsass + 1).isNull());
    EXPECT_TRUE(blank(shown("lsass.exe"))) << "the row waits with a blank icon";

    w.machine->iconGate.Release();
    ASSERT_TRUE(w.Settled());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w.page()->RowIcon(w.RowOf("lsass.exe") + 1).isNull(); }, 10000));
    EXPECT_FALSE(blank(shown("lsass.exe")));
    EXPECT_EQ(shown("lsass.exe"), shown("services.exe")) << "the machine gives every program the same icon";
}
