// SPDX-License-Identifier: GPL-3.0-or-later
// The window on the Linux host when the user's cache folder lies on a mount that stopped
// answering: the package lookup of a row's details sleeps there, and the window must neither
// freeze on a page switch nor on closing.
#include "app/Form1.h"
#include "app/ProcessPage.h"
#include "platform/host/HostFiles.h"
#include "platform/host/HostPlatform.h"
#include "platform/host/HostTestSupport.h"
#include "support/StoppableMount.h"
#include "support/TempFolder.h"

#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <vector>

using namespace quenvary;
using Clock = std::chrono::steady_clock;
using quenvary::testing::MountRescue;
using quenvary::testing::StoppableMount;
using quenvary::testing::TempFolder;

// The window on the host with its cache folder on a bindfs mount, stopped once the index has been
// let go, and bash's row clicked: its details' package lookup sleeps on the cache file.
class StoppedMountWindow : public ::testing::Test {
protected:
    void SetUp() override {
        if (const std::string missing = StoppableMount::Missing(); !missing.empty())
            GTEST_SKIP() << missing;
        if (!std::filesystem::exists("/var/lib/dpkg/status") || !std::filesystem::exists("/usr/bin/bash"))
            GTEST_SKIP() << "needs dpkg's database and /usr/bin/bash: the details look bash's package up";
        std::filesystem::create_directory(temp_ / "source");
        std::filesystem::create_directory(temp_ / "mount");
        mount_ = std::make_unique<StoppableMount>(temp_ / "source", temp_ / "mount");
        ASSERT_TRUE(mount_->ready()) << "bindfs did not mount (scripts/setup.sh installs bindfs and fuse3)";
        cache_ = std::make_unique<hosttest::ScopedEnv>("XDG_CACHE_HOME", temp_ / "mount");
        // bash waits on a pipe of its own, with no child that would outlive it.
        ASSERT_EQ(::mkfifo((temp_ / "wait").c_str(), 0600), 0);
        bash_ = std::make_unique<hosttest::Child>(
            "/usr/bin/bash", std::vector<std::string>{"-c", "read -t 60 <> \"$0\"", temp_ / "wait"});
        ASSERT_TRUE(bash_->WaitForExec("/usr/bin/bash"));

        host_ = std::make_unique<platform::HostPlatform>(temp_ / "registry");
        files_ = dynamic_cast<platform::host::HostFiles*>(&host_->files());
        ASSERT_NE(files_, nullptr);
        files_->SetAnswerLimit(std::chrono::milliseconds(500));
        form_ = std::make_unique<app::Form1>(*host_, app::StartOptions{});
        form_->Load();
        // Away from the process page the index is let go: the next lookup reads the cache file.
        form_->ShowMemoryPage();
        mount_->Stop();
        rescue_ = std::make_unique<MountRescue>(*mount_, std::chrono::seconds(10));
        form_->ShowProcessPage();
        ClickBash();
    }

    void TearDown() override {
        if (!rescue_)
            return;
        form_.reset();
        EXPECT_FALSE(rescue_->used()) << "the window waited for the stopped mount until it was let go";
        // Once the mount answers, the lookup left asleep ends and the next one finds bash's package.
        mount_->Continue();
        std::optional<platform::InstalledPackage> found;
        for (int i = 0; i < 400 && !found; ++i, QTest::qWait(50))
            found = files_->FindInstalledPackage("/usr/bin/bash");
        ASSERT_TRUE(found);
        EXPECT_EQ(found->name, "bash");
    }

    void ClickBash() {
        QTreeWidget* list = form_->processList();
        QTreeWidgetItem* row = nullptr;
        for (int i = 0; i < list->topLevelItemCount() && !row; ++i)
            if (list->topLevelItem(i)->text(2) == QString::number(bash_->pid()))
                row = list->topLevelItem(i);
        ASSERT_NE(row, nullptr) << "bash's row";
        list->scrollToItem(row);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(row).center());
        ASSERT_GT(form_->findChild<app::ProcessPage*>("Frame5")->backgroundWork(), 0)
            << "the details are read";
        QTest::qWait(200); // the lookup is asleep on the cache file's mount by now
    }

    const TempFolder temp_{"quenvary-cache-window"};
    std::unique_ptr<StoppableMount> mount_;
    std::unique_ptr<hosttest::ScopedEnv> cache_;
    std::unique_ptr<hosttest::Child> bash_;
    std::unique_ptr<platform::HostPlatform> host_;
    platform::host::HostFiles* files_ = nullptr;
    std::unique_ptr<MountRescue> rescue_; // goes after the window: it lets a window stuck on closing go
    std::unique_ptr<app::Form1> form_;
};

TEST_F(StoppedMountWindow, APageSwitchReturnsAndTheWindowKeepsTurning) {
    const auto switching = Clock::now();
    form_->ShowMemoryPage();
    EXPECT_LT(Clock::now() - switching, std::chrono::seconds(1)) << "the page switch waited for the lookup";
    int ticks = 0;
    QObject::connect(form_->findChild<QTimer*>("Timer1"), &QTimer::timeout, [&] { ++ticks; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return ticks >= 3; }, 5000)) << "the window's 100 ms timer stopped";
    const auto closing = Clock::now();
    form_.reset();
    EXPECT_LT(Clock::now() - closing, std::chrono::seconds(3)) << "closing waited for the lookup";
}

TEST_F(StoppedMountWindow, ClosingReturnsWhileTheLookupSleeps) {
    const auto closing = Clock::now();
    form_.reset();
    EXPECT_LT(Clock::now() - closing, std::chrono::seconds(3)) << "closing waited for the lookup";
}
