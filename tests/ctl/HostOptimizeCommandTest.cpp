// SPDX-License-Identifier: GPL-3.0-or-later
// `optimize` and `history` on the Linux host: a capped run of real memory, kept in the real store,
// read back by another opening of the store as a later call of the program would.
#include "ctl/HistoryCommand.h"
#include "ctl/OptimizeCommand.h"

#include "platform/host/HostPlatform.h"
#include "support/TempFolder.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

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

} // namespace
} // namespace quenvary::ctl
