// SPDX-License-Identifier: GPL-3.0-or-later
// The store under real processes: a writer killed outright, and two writers at once.
#include "platform/store/SqliteRegistry.h"

#include "platform/store/StoreTestSupport.h"
#include "platform/store/WriterProcess.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

namespace quenvary::platform {
namespace {

namespace fs = std::filesystem;
using quenvary::testing::MissingValues;
using quenvary::testing::RawQuery;
using quenvary::testing::TempDir;

// The registry_writer this build made.
class Writer : public quenvary::testing::WriterProcess {
public:
    Writer(const std::string& folder, const std::string& prefix, long count)
        : WriterProcess(QUENVARY_REGISTRY_WRITER, folder, prefix, count) {}
};

TEST(StoreProcessTest, KilledWriterLosesNoAcknowledgedWrite) {
    TempDir dir;
    const fs::path file = dir.path() / "HKEY_LOCAL_MACHINE.sqlite";
    std::vector<std::unique_ptr<Writer>> rounds;
    int halfDone = 0;
    // Kill at different points of the stream; each round adds to the same store. Right after an
    // acknowledgement the writer is between writes; the pauses let the kill land inside one.
    const struct {
        std::size_t acknowledged;
        int pauseMicroseconds;
    } kills[] = {{1, 0}, {37, 700}, {150, 1500}, {61, 3000}, {5, 5000}, {90, 2200}, {20, 9000}, {44, 400}};
    for (const auto& kill : kills) {
        auto writer = std::make_unique<Writer>(dir.str(), "r" + std::to_string(rounds.size()) + "-", 0);
        writer->ReadAcknowledged(kill.acknowledged);
        ::usleep(kill.pauseMicroseconds);
        writer->Kill();
        const int status = writer->Wait();
        writer->ReadToEnd(); // lines written before the kill are acknowledgements too
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "writer ended before the kill";
        ASSERT_GE(writer->acknowledged().size(), kill.acknowledged);
        rounds.push_back(std::move(writer));
        halfDone += fs::exists(dir.path() / "HKEY_LOCAL_MACHINE.sqlite-journal");

        // The store itself puts back whatever the killed writer left half done.
        std::ostringstream diagnostics;
        {
            SqliteRegistry store({dir.str(), &diagnostics});
            for (const auto& earlier : rounds)
                EXPECT_THAT(MissingValues(store, *earlier), ::testing::IsEmpty()) << earlier->prefix();
        }
        EXPECT_TRUE(diagnostics.str().empty()) << diagnostics.str();
        EXPECT_THAT(RawQuery(file, "PRAGMA integrity_check"), ::testing::ElementsAre("ok"));
    }
    // Not a condition (the kill may land between writes), but shows what was exercised.
    RecordProperty("killed_inside_a_transaction", halfDone);
}

TEST(StoreProcessTest, TwoWritersAtOnceLoseNothing) {
    TempDir dir;
    constexpr long kCount = 150;
    // Both start on a store that does not exist yet, so they also race to create it.
    Writer a(dir.str(), "a", kCount);
    Writer b(dir.str(), "b", kCount);
    a.ReadToEnd();
    b.ReadToEnd();
    for (Writer* writer : {&a, &b}) {
        const int status = writer->Wait();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << writer->prefix();
        EXPECT_EQ(writer->acknowledged().size(), static_cast<std::size_t>(kCount)) << writer->prefix();
    }
    std::ostringstream diagnostics;
    SqliteRegistry store({dir.str(), &diagnostics});
    EXPECT_THAT(MissingValues(store, a), ::testing::IsEmpty());
    EXPECT_THAT(MissingValues(store, b), ::testing::IsEmpty());
    EXPECT_THAT(RawQuery(dir.path() / "HKEY_LOCAL_MACHINE.sqlite", "PRAGMA integrity_check"),
                ::testing::ElementsAre("ok"));
    EXPECT_TRUE(diagnostics.str().empty()) << diagnostics.str();
}

} // namespace
} // namespace quenvary::platform
