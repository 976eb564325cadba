// SPDX-License-Identifier: GPL-3.0-or-later
// The history of optimizations: both stores keep the latest 100 newest first, take the figure that
// comes back later, and the host's file is a plain SQLite table another program can read.
#include "platform/store/RunHistory.h"

#include "StoreTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using namespace quenvary;
using platform::RunRecord;

// Runs the same history tests against a store in memory and one in a SQLite file, then checks the
// SQLite store alone for its table, for reopening and for a file it cannot open. Record builds a
// finished run whose availableBefore tells the runs apart; availableAfter is 1000 more and the
// other figures it sets are fixed. Append returns the identifier that SetCameBack later needs to
// add its figure to that run, and Latest reads the runs back.
RunRecord Record(const char* trigger, std::uint64_t before) {
    RunRecord r;
    r.trigger = trigger;
    r.availableBefore = before;
    r.availableAfter = before + 1000;
    r.takenBytes = 80000;
    r.milliseconds = 3100;
    r.cacheDropped = 700;
    return r;
}

class RunHistoryTest : public ::testing::TestWithParam<bool> {
protected:
    // Declared before the store, so the folder exists when the store is built and is removed only
    // after the store is destroyed.
    quenvary::testing::TempDir dir;
    // The parameter picks the store, true for SQLite. The cast gives both branches a common type,
    // since the two unique_ptr types do not convert to each other.
    std::unique_ptr<platform::RunHistoryApi> history =
        GetParam() ? std::unique_ptr<platform::RunHistoryApi>(
                         std::make_unique<platform::SqliteRunHistory>(dir.path().string()))
                   : std::make_unique<platform::MemoryRunHistory>([] { return std::int64_t{1104537600}; });
};

TEST_P(RunHistoryTest, KeepsTheLatestHundredNewestFirstWithEveryFigure) {
    for (std::uint64_t i = 1; i <= 130; ++i)
        ASSERT_NE(history->Append(Record(i % 2 ? "button" : "automatic", i)), 0);
    // A skipped run carries a reason and no figures, which must come back as empty optionals and
    // not as zeros.
    RunRecord skip;
    skip.trigger = "automatic";
    skip.skipped = "memory pressure 23 %";
    const std::int64_t skipId = history->Append(skip);

    const auto latest = history->Latest(500);
    // 131 runs were appended, the 130 numbered ones and the skipped one, and asking for 500 still
    // gives 100. The skipped run takes index 0, so index 1 is run 130 and index 99 is run 130 - 98
    // = 32.
    ASSERT_EQ(latest.size(), 100u);
    EXPECT_EQ(latest[0].id, skipId);
    EXPECT_EQ(latest[0].skipped, "memory pressure 23 %");
    EXPECT_EQ(latest[0].availableBefore, std::nullopt);
    EXPECT_EQ(latest[1].availableBefore, 130u);
    // 130 is even, so the loop gave it this trigger.
    EXPECT_EQ(latest[1].trigger, "automatic");
    EXPECT_EQ(latest[99].availableBefore, 32u); // 31 oldest gone
    EXPECT_EQ(latest[1].availableAfter, 1130u);
    EXPECT_EQ(latest[1].takenBytes, 80000u);
    EXPECT_EQ(latest[1].milliseconds, 3100u);
    EXPECT_EQ(latest[1].cacheDropped, 700u);
    EXPECT_EQ(latest[1].swappedOut, std::nullopt);
    EXPECT_EQ(latest[1].cameBack, std::nullopt);
    EXPECT_GT(latest[1].unixTime, 0);
    EXPECT_EQ(history->Latest(3).size(), 3u);
}

TEST_P(RunHistoryTest, WhatCameBackArrivesLaterForItsOwnRun) {
    const std::int64_t first = history->Append(Record("hot key", 1));
    const std::int64_t second = history->Append(Record("button", 2));
    EXPECT_TRUE(history->SetCameBack(first, 12 << 20, 60));
    // This identifier belongs to no run, so nothing is updated and the call returns false.
    EXPECT_FALSE(history->SetCameBack(second + 100, 1, 60));
    const auto latest = history->Latest(2);
    EXPECT_EQ(latest[0].cameBack, std::nullopt);
    // The first run is at index 1 because the newest comes first; the second run above it must
    // stay without a figure.
    EXPECT_EQ(latest[1].cameBack, 12u << 20);
    EXPECT_EQ(latest[1].cameBackSeconds, 60u);
}

INSTANTIATE_TEST_SUITE_P(Stores, RunHistoryTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Sqlite" : "Memory"; });

TEST(SqliteRunHistory, TheFileIsATableOtherProgramsReadAndSurvivesReopening) {
    quenvary::testing::TempDir dir;
    const std::string path = (dir.path() / platform::SqliteRunHistory::kFileName).string();
    {
        // The inner scope destroys the store before the file is opened again below, so the row
        // read there comes from the file and not from the store's own state.
        platform::SqliteRunHistory history(dir.path().string());
        ASSERT_NE(history.Append(Record("automatic", 5)), 0);
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT trigger, available_before, available_after, came_back FROM optimizer_runs",
                                 -1, &s, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    // The text belongs to the statement, so it has to be compared before sqlite3_finalize.
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)), "automatic");
    EXPECT_EQ(sqlite3_column_int64(s, 1), 5);
    EXPECT_EQ(sqlite3_column_int64(s, 2), 1005);
    // A figure that has not arrived is stored as NULL, which other programs can tell from a
    // measured zero.
    EXPECT_EQ(sqlite3_column_type(s, 3), SQLITE_NULL);
    sqlite3_finalize(s);
    sqlite3_close(db);

    platform::SqliteRunHistory again(dir.path().string());
    ASSERT_EQ(again.Latest(10).size(), 1u);
}

TEST(SqliteRunHistory, AFileThatCannotBeOpenedKeepsNothingAndSaysWhy) {
    quenvary::testing::TempDir dir;
    // A folder where the file should be.
    std::filesystem::create_directory(dir.path() / platform::SqliteRunHistory::kFileName);
    // Construction does not throw when the file cannot be opened. The failure shows in the later
    // calls: Append returns 0, SetCameBack returns false, Latest is empty and LastFailure holds
    // the reason.
    platform::SqliteRunHistory history(dir.path().string());
    EXPECT_EQ(history.Append(Record("button", 1)), 0);
    EXPECT_NE(history.LastFailure().find("is not a regular file"), std::string::npos)
        << history.LastFailure();
    EXPECT_FALSE(history.SetCameBack(1, 1, 60));
    EXPECT_NE(history.LastFailure(), "");
    EXPECT_TRUE(history.Latest(10).empty());
}

} // namespace
