// SPDX-License-Identifier: GPL-3.0-or-later
// `optimize` and `history` on the Linux host: a capped run of real memory, kept in the real store,
// read back by another opening of the store as a later call of the program would.
#include "ctl/HistoryCommand.h"
#include "ctl/OptimizeCommand.h"

#include "ProgramRun.h"
#include "memory/MemoryGroup.h"
#include "platform/host/HostPlatform.h"
#include "support/TempFolder.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <unistd.h>

namespace quenvary::ctl {
namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;

TEST(OptimizeCommandOnHost, ACappedRunIsKeptInTheStoreAsACommandLineRun) {
    quenvary::testing::TempFolder registry("quenvary-ctl-optimize");
    std::istringstream in;
    std::string receipt;
    {
        platform::HostPlatform host(registry.str());
        std::ostringstream out, err;
        CtlIo io{out, err, in};
        ASSERT_EQ(RunOptimize({"--limit", "8"}, host, io), kExitOk) << err.str();
        receipt = out.str();
        EXPECT_EQ(receipt.find("Freed "), 0u) << receipt;
        EXPECT_EQ(receipt.find('\r'), std::string::npos);
        EXPECT_EQ(std::count(receipt.begin(), receipt.end(), '\n'), 1);
    }

    platform::HostPlatform later(registry.str());
    std::ostringstream out, err;
    CtlIo io{out, err, in};
    ASSERT_EQ(RunHistory({"--json"}, later, io), kExitOk) << err.str();
    const QJsonArray runs =
        QJsonDocument::fromJson(QByteArray::fromStdString(out.str())).object().value("runs").toArray();
    ASSERT_EQ(runs.size(), 1) << out.str();
    const QJsonObject run = runs[0].toObject();
    EXPECT_EQ(run.value("trigger").toString(), "command line");
    EXPECT_GT(run.value("taken").toInteger(), 0);
    EXPECT_LE(run.value("taken").toInteger(), static_cast<qint64>(8 * kMiB));
    EXPECT_GT(run.value("availableBefore").toInteger(), 0);
    EXPECT_TRUE(run.value("cameBack").isNull()); // not followed
    EXPECT_EQ(run.value("receipt").toString().toStdString() + "\n", receipt);
}

// A 1 GiB group holding 600 MB of page cache, read from a file inside it: the group's inactive
// file pages are room, so the run takes well past what its limit leaves free, the group's cache
// falls, and the receipt measures the group, not the machine.
TEST(OptimizeCommandOnHost, InsideAMemoryLimitedGroupTheGroupsCacheIsRoomAndTheReceiptMeasuresTheGroup) {
    constexpr std::uint64_t kLimit = 1024 * kMiB;
    constexpr std::uint64_t kCache = 600'000'000;
    quenvary::testing::MemoryGroup group(kLimit);
    if (!group.ready())
        GTEST_SKIP() << "no memory control group can be made here (cgroup v1, or v2 with the memory "
                        "controller handed down)";
    quenvary::testing::TempFolder folder("quenvary-ctl-group");

    // The file is written outside the group and dropped from the cache, so reading it inside
    // charges its pages to the group.
    const std::string file = folder / "cached";
    {
        std::ofstream out(file, std::ios::binary);
        const std::string megabyte(1'000'000, 'q');
        for (std::uint64_t written = 0; written < kCache; written += megabyte.size())
            out << megabyte;
    }
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);

    test::ProgramSetting inGroup;
    inGroup.inChild = [&group] { group.Join(); };
    inGroup.environment = {{"QUENVARY_REGISTRY_DIR", QString::fromStdString(folder / "registry")}};
    inGroup.removed = {"QUENVARY_OPTIMIZE_LIMIT_MB", "QUENVARY_PLATFORM"};
    const test::ProgramRun read =
        test::RunProgram("dd", {"if=" + QString::fromStdString(file), "of=/dev/null", "bs=1M"}, inGroup);
    ASSERT_EQ(read.status, 0) << read.err;
    const std::uint64_t cacheBefore = group.PageCache();
    ASSERT_GT(cacheBefore, kCache / 2) << "reading the file inside the group did not fill its cache";

    const test::ProgramRun run = test::RunProgram(QUENVARYCTL, {"optimize"}, inGroup);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::uint64_t cacheAfter = group.PageCache();
    const test::ProgramRun history = test::RunProgram(QUENVARYCTL, {"history", "--json"}, inGroup);
    ASSERT_EQ(history.status, 0) << history.err;
    const QJsonObject receipt = QJsonDocument::fromJson(QByteArray::fromStdString(history.out))
                                    .object()
                                    .value("runs")
                                    .toArray()
                                    .at(0)
                                    .toObject();

    // The group's limit less its 256 MiB reserve is 768 MiB: the run takes most of it, where the
    // room its limit left free beside the cache was about 170 MB.
    EXPECT_GT(receipt.value("taken").toInteger(), static_cast<qint64>(500 * kMiB)) << run.out;
    EXPECT_LE(receipt.value("taken").toInteger(), static_cast<qint64>(kLimit - 256 * kMiB)) << run.out;
    EXPECT_LT(cacheAfter + 200 * kMiB, cacheBefore) << "the group's cache did not fall";
    // Measured in the group: never more available than its limit, and its cache dropped.
    EXPECT_LE(receipt.value("availableBefore").toInteger(), static_cast<qint64>(kLimit)) << run.out;
    EXPECT_LE(receipt.value("availableAfter").toInteger(), static_cast<qint64>(kLimit)) << run.out;
    EXPECT_GT(receipt.value("cacheDropped").toInteger(), static_cast<qint64>(200 * kMiB)) << run.out;
}

} // namespace
} // namespace quenvary::ctl
