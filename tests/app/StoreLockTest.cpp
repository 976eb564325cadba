// SPDX-License-Identifier: GPL-3.0-or-later
// The window while another process holds the settings store: a real sqlite3 shell takes the
// machine hive's lock, the window ticks on, a setting changed meanwhile is written once the lock
// goes, and the user is told once.
#include "app/Form1.h"
#include "app/OptionsPage.h"
#include "controls/StyleButtonWidget.h"
#include "memory/Options.h"
#include "platform/sim/SimPlatform.h"
#include "platform/store/SqliteRegistry.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace quenvary;
using platform::SimPlatform;

namespace {

// Counts how often a widget is shown.
class ShowCounter : public QObject {
public:
    int shown = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        shown += event->type() == QEvent::Show;
        return false;
    }
};

// Runs the event loop until done() holds or the time is up; gtest's own check follows.
template <typename Done> bool WaitFor(Done done, int ms) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms)
        QTest::qWait(20);
    return done();
}

// Whether a store of its own can read the machine hive now.
long ReadCode(const std::string& folder) {
    platform::SqliteRegistry store({folder});
    platform::HKEY key = 0;
    const long rc = store.RegOpenKeyEx(platform::HKEY_LOCAL_MACHINE, memory::settings::kKey, platform::KEY_READ, key);
    if (rc == platform::ERROR_SUCCESS)
        store.RegCloseKey(key);
    return rc;
}

std::string Stored(const std::string& folder, const std::string& name) {
    platform::SqliteRegistry store({folder});
    platform::HKEY key = 0;
    if (store.RegOpenKeyEx(platform::HKEY_LOCAL_MACHINE, memory::settings::kKey, platform::KEY_READ, key) !=
        platform::ERROR_SUCCESS)
        return "<no key>";
    std::uint32_t type = 0, size = 0;
    std::vector<std::uint8_t> data;
    const long rc = store.RegQueryValueEx(key, name, type, data, 1024, size);
    store.RegCloseKey(key);
    if (rc != platform::ERROR_SUCCESS)
        return "<" + std::to_string(rc) + ">";
    std::string text(data.begin(), data.end());
    if (!text.empty() && text.back() == '\0')
        text.pop_back();
    return text;
}

TEST(StoreLock, TheWindowTicksOnAndWritesTheSettingOnceTheLockGoes) {
    if (QStandardPaths::findExecutable("sqlite3").isEmpty())
        GTEST_FAIL() << "sqlite3 is not installed (scripts/setup.sh installs it)";
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::string dir = folder.path().toStdString();
    auto sim = SimPlatform::FromFixtureFile(std::string(QUENVARY_DATA_FIXTURES_DIR) + "/winxp.json", dir);
    app::Form1 form(*sim, {});
    form.Load();
    form.ShowOptionsPage();
    QCheckBox* autoOptimize = form.optionsPage()->check1(memory::settings::kAutoOptimize);
    ASSERT_FALSE(autoOptimize->isChecked());
    ASSERT_NE(Stored(dir, "3"), "1");
    ShowCounter notices;
    form.storeNotice()->installEventFilter(&notices);

    QProcess shell;
    shell.start("sqlite3", {folder.filePath("HKEY_LOCAL_MACHINE.sqlite")});
    ASSERT_TRUE(shell.waitForStarted());
    ASSERT_NE(ReadCode(dir), platform::ERROR_BUSY);
    shell.write("BEGIN EXCLUSIVE;\n");
    ASSERT_TRUE(WaitFor([&] { return ReadCode(dir) == platform::ERROR_BUSY; }, 10000)) << "the shell took no lock";

    int ticks = 0;
    QObject::connect(form.findChild<QTimer*>("Timer1"), &QTimer::timeout, [&] { ++ticks; });
    QElapsedTimer clock;
    clock.start();
    autoOptimize->click(); // stored at once: refused, kept
    const qint64 firstWriteMs = clock.elapsed();
    form.optionsPage()->saveSettings()->click();
    autoOptimize->click();
    autoOptimize->click(); // the newest state is on
    ASSERT_TRUE(autoOptimize->isChecked());
    EXPECT_TRUE(form.storeNotice()->isVisibleTo(&form));
    QTest::qWait(1500);
    ::testing::Test::RecordProperty("refusedWriteMs", static_cast<int>(firstWriteMs));
    // Ten ticks a second, less what a loaded machine drops: far more than a stalled window gets.
    EXPECT_GE(ticks, 7);
    EXPECT_EQ(notices.shown, 1) << "told more than once";
    EXPECT_TRUE(sim->messageBoxes().empty());
    EXPECT_TRUE(form.storeNotice()->isVisibleTo(&form));

    shell.write("COMMIT;\n.quit\n");
    shell.closeWriteChannel();
    ASSERT_TRUE(shell.waitForFinished(10000));

    EXPECT_TRUE(WaitFor([&] { return !form.storeNotice()->isVisibleTo(&form); }, 10000));
    EXPECT_EQ(Stored(dir, "3"), "1");
    EXPECT_EQ(notices.shown, 1);
}

} // namespace
