// SPDX-License-Identifier: GPL-3.0-or-later
// A run the history cannot take, in the window: the simulated machine, with the host's history in
// a folder where its file cannot be made. The run happens, and the store notice says that it was
// not kept and why.
#include "app/Form1.h"
#include "memory/RunReceipts.h"
#include "platform/sim/SimPlatform.h"
#include "platform/store/RunHistory.h"
#include "support/TempFolder.h"

#include <QCoreApplication>
#include <QLabel>

#include <gtest/gtest.h>

#include <filesystem>

using namespace quenvary;

namespace {

// The simulated machine with the history of optimizations that the host keeps on disk.
class SimWithDiskHistory final : public platform::Platform {
public:
    SimWithDiskHistory(std::unique_ptr<platform::SimPlatform> sim, const std::string& historyFolder)
        : sim_(std::move(sim)), history_(historyFolder) {}
    platform::MemoryApi& memory() override { return sim_->memory(); }
    platform::ProcessApi& processes() override { return sim_->processes(); }
    platform::ProcessFiguresApi& processFigures() override { return sim_->processFigures(); }
    platform::SystemApi& system() override { return sim_->system(); }
    platform::RegistryApi& registry() override { return sim_->registry(); }
    platform::FileApi& files() override { return sim_->files(); }
    platform::RunHistoryApi& runHistory() override { return history_; }
    platform::ClockApi& clock() override { return sim_->clock(); }
    platform::ShellApi& shell() override { return sim_->shell(); }
    platform::DialogApi& dialogs() override { return sim_->dialogs(); }
    platform::WindowApi& windows() override { return sim_->windows(); }
    platform::HotKeyApi& hotKeys() override { return sim_->hotKeys(); }
    platform::AutostartApi& autostart() override { return sim_->autostart(); }
    platform::TrayApi& tray() override { return sim_->tray(); }

private:
    std::unique_ptr<platform::SimPlatform> sim_;
    platform::SqliteRunHistory history_;
};

TEST(HistoryNotice, ARunTheHistoryCannotTakeIsSaidInTheStoreNotice) {
    quenvary::testing::TempFolder folder;
    // A folder stands where the history's file should be.
    const std::filesystem::path blocked = folder.path() / platform::SqliteRunHistory::kFileName;
    std::filesystem::create_directory(blocked);
    SimWithDiskHistory machine(
        platform::SimPlatform::FromFixtureFile(std::string(QUENVARY_DATA_FIXTURES_DIR) + "/winxp.json"),
        folder.str());
    app::Form1 form(machine, {});
    form.Load();
    QLabel* notice = form.storeNotice();
    ASSERT_FALSE(notice->isVisibleTo(&form));

    form.OptimizeMemory();
    QCoreApplication::processEvents();
    EXPECT_FALSE(form.receipts().PageLineText().empty()) << "the run itself took place";
    EXPECT_TRUE(notice->isVisibleTo(&form));
    EXPECT_EQ(notice->text().toStdString().rfind("The run could not be kept in the history: ", 0), 0u)
        << notice->text().toStdString();
    EXPECT_NE(notice->text().toStdString().find("is not a regular file"), std::string::npos);
    EXPECT_EQ(notice->accessibleName(), notice->text());
}

} // namespace
