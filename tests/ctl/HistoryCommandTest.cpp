// SPDX-License-Identifier: GPL-3.0-or-later
// `history`: the store's receipts, newest first, as lines and as one JSON document.
#include "ctl/HistoryCommand.h"
#include "ctl/OptimizeCommand.h"

#include "CtlSim.h"
#include "memory/Receipt.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace quenvary::ctl {
namespace {

using simrun::CtlRun;

// Less than 1024 * 1024 = 1048576 bytes. Figures built as whole multiples of it print as exact Mb.
constexpr std::uint64_t kMb = 1044032; // the optimizer's megabyte

// The history's lines are in local time; the tests read them in UTC.
class HistoryCommand : public ::testing::Test {
protected:
    // The C library takes up a changed TZ for certain only after tzset(), so the order of the two
    // calls matters.
    void SetUp() override {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
    }
};

// A run of each kind the store keeps, oldest first: a measured one from the window, one held
// back, one whose figures were not measured from the command line, and one that lost memory.
void KeepRuns(platform::RunHistoryApi& history) {
    // Freed is the difference of the two available figures, 1304 - 100 = 1204 Mb, which here is
    // also the cache and swap together, 1100 + 104. The 3050 ms are printed as 3.1 s.
    platform::RunRecord button;
    button.trigger = "button";
    button.availableBefore = 100 * kMb;
    button.availableAfter = 1304 * kMb;
    button.takenBytes = 2410 * kMb;
    button.milliseconds = 3050;
    button.cacheDropped = 1100 * kMb;
    button.swappedOut = 104 * kMb;
    const std::int64_t id = history.Append(button);
    // What came back is added to a stored run through the id Append returned. The listing leaves
    // out these 60 seconds, while the 20 of the last run are printed.
    history.SetCameBack(id, 12 * kMb, 60);

    // Only the trigger and the reason are set. A record with a reason is worded as a skipped run,
    // without figures.
    platform::RunRecord skip;
    skip.trigger = "automatic";
    skip.skipped = "memory pressure 23 %";
    history.Append(skip);

    // The cache and swap figures stay unset and SetCameBack is not called, so the listing has to
    // say "not measured" for all three.
    platform::RunRecord line;
    line.trigger = "command line";
    line.availableBefore = 500 * kMb;
    line.availableAfter = 700 * kMb;
    line.takenBytes = 900 * kMb;
    line.milliseconds = 1000;
    history.Append(line);

    // Less is available after than before, 790 - 800 = -10 Mb. The listing words that as "Freed
    // nothing", while the JSON keeps the negative figure.
    platform::RunRecord lost;
    lost.trigger = "hot key";
    lost.availableBefore = 800 * kMb;
    lost.availableAfter = 790 * kMb;
    lost.takenBytes = 1000 * kMb;
    lost.milliseconds = 940;
    // A zero that is set means measured and none, printed as "0 Mb cache"; the run above leaves
    // the field unset instead.
    lost.cacheDropped = 0;
    lost.swappedOut = 0;
    const std::int64_t lostId = history.Append(lost);
    history.SetCameBack(lostId, 2 * kMb, 20);
}

// All four runs carry the same second, so the time alone cannot order them: the expected order is
// the reverse of the Append calls in KeepRuns.
TEST_F(HistoryCommand, ListsEveryKeptRunNewestFirstAsThePageWordsIt) {
    CtlRun run(false);
    KeepRuns(run.sim->runHistory());
    EXPECT_EQ(RunHistory({}, *run.sim, run.io), kExitOk);
    // The sim machine's store stamps its runs from 2005-01-01, by the machine's clock.
    EXPECT_EQ(
        run.out.str(),
        "2005-01-01 00:16:40  hot key       Freed nothing in 0.9 s (took 1,000 Mb): 0 Mb cache, 0 Mb swapped "
        "\u00b7 2 Mb came back machine-wide in 20 s\n"
        "2005-01-01 00:16:40  command line  Freed 200 Mb in 1.0 s (took 900 Mb): cache not measured, swap "
        "not "
        "measured \u00b7 came back: not measured\n"
        "2005-01-01 00:16:40  automatic     Automatic run skipped: memory pressure 23 %\n"
        "2005-01-01 00:16:40  button        Freed 1,204 Mb in 3.1 s (took 2,410 Mb): 1,100 Mb cache, 104 Mb "
        "swapped \u00b7 12 Mb came back machine-wide\n");
    EXPECT_TRUE(run.err.str().empty());
}

TEST_F(HistoryCommand, JsonIsOneDocumentWithEveryFigureInBytes) {
    CtlRun run(false);
    KeepRuns(run.sim->runHistory());
    ASSERT_EQ(RunHistory({"--json"}, *run.sim, run.io), kExitOk);
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(run.out.str()), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << run.out.str();
    const QJsonArray runs = document.object().value("runs").toArray();
    // The objects are picked by index below, so the count is settled first. Index 0 is the run
    // appended last.
    ASSERT_EQ(runs.size(), 4);

    const QJsonObject lost = runs[0].toObject();
    EXPECT_EQ(lost.value("trigger").toString(), "hot key");
    EXPECT_EQ(lost.value("time").toString(), "2005-01-01T00:16:40Z");
    // 2005-01-01 00:00:00 UTC is 1104537600; the 1000 seconds on top are the 16 minutes and 40
    // seconds of the time above.
    EXPECT_EQ(lost.value("unixTime").toInteger(), 1104538600);
    EXPECT_TRUE(lost.value("skipped").isNull());
    EXPECT_EQ(lost.value("availableBefore").toInteger(), static_cast<qint64>(800 * kMb));
    // kMb is unsigned, so the product is made signed before the minus; negated first, it would
    // wrap to a huge number.
    EXPECT_EQ(lost.value("freed").toInteger(), -static_cast<qint64>(10 * kMb));
    EXPECT_EQ(lost.value("taken").toInteger(), static_cast<qint64>(1000 * kMb));
    EXPECT_EQ(lost.value("milliseconds").toInteger(), 940);
    // The default of -1 tells a real 0 from a null or absent member, which would otherwise read as
    // 0 as well.
    EXPECT_EQ(lost.value("cacheDropped").toInteger(-1), 0);
    EXPECT_EQ(lost.value("cameBack").toInteger(), static_cast<qint64>(2 * kMb));
    EXPECT_EQ(lost.value("cameBackSeconds").toInteger(), 20);
    EXPECT_EQ(lost.value("receipt").toString().toStdString(),
              "Freed nothing in 0.9 s (took 1,000 Mb): 0 Mb cache, 0 Mb swapped \u00b7 2 Mb came back "
              "machine-wide in 20 s");

    const QJsonObject line = runs[1].toObject();
    EXPECT_EQ(line.value("trigger").toString(), "command line");
    // isNull() is false for an absent member, so these have to be present and null: not measured
    // is neither 0 nor left out.
    for (const char* unmeasured : {"cacheDropped", "swappedOut", "cameBack", "cameBackSeconds"})
        EXPECT_TRUE(line.value(unmeasured).isNull()) << unmeasured;
    EXPECT_EQ(line.value("freed").toInteger(), static_cast<qint64>(200 * kMb));

    const QJsonObject skip = runs[2].toObject();
    EXPECT_EQ(skip.value("skipped").toString(), "memory pressure 23 %");
    for (const char* figure : {"availableBefore", "availableAfter", "freed", "taken", "milliseconds"})
        EXPECT_TRUE(skip.value(figure).isNull()) << figure;
    EXPECT_EQ(skip.value("receipt").toString(), "Automatic run skipped: memory pressure 23 %");

    EXPECT_GT(runs[3].toObject().value("id").toInteger(), 0);
    EXPECT_EQ(runs[3].toObject().value("cameBackSeconds").toInteger(), 60);
}

// With no runs the JSON is still an object with an empty list, so a reader needs no special case.
TEST_F(HistoryCommand, AnEmptyHistoryIsAnEmptyListAndTextAStoreCouldHoldStaysOneField) {
    CtlRun json(false);
    ASSERT_EQ(RunHistory({"--json"}, *json.sim, json.io), kExitOk);
    const QJsonDocument empty = QJsonDocument::fromJson(QByteArray::fromStdString(json.out.str()));
    ASSERT_TRUE(empty.isObject()) << json.out.str();
    EXPECT_TRUE(empty.object().value("runs").toArray().isEmpty());

    // Without a terminal an empty history writes nothing, so a script counts no lines; only a
    // person at a terminal gets the sentence.
    CtlRun text(false);
    EXPECT_EQ(RunHistory({}, *text.sim, text.io), kExitOk);
    EXPECT_EQ(text.out.str(), "");
    CtlRun terminal(true);
    EXPECT_EQ(RunHistory({}, *terminal.sim, terminal.io), kExitOk);
    EXPECT_EQ(terminal.out.str(), "No optimization has run yet.\n");

    // Whatever another writer left in the store is read back as written.
    CtlRun odd(false);
    // The trigger mixes a quote, a backslash, a tab, a control byte and 0xFF, which is not valid
    // UTF-8. All but the last survive the round trip; 0xFF comes back as U+FFFD.
    platform::RunRecord strange;
    strange.trigger = "a\"b\\c\td\x01\xff";
    strange.skipped = "line\nbreak";
    odd.sim->runHistory().Append(strange);
    ASSERT_EQ(RunHistory({"--json"}, *odd.sim, odd.io), kExitOk);
    const QJsonObject read = QJsonDocument::fromJson(QByteArray::fromStdString(odd.out.str()))
                                 .object()
                                 .value("runs")
                                 .toArray()[0]
                                 .toObject();
    EXPECT_EQ(read.value("trigger").toString(), QString::fromUtf8("a\"b\\c\td\x01\xEF\xBF\xBD"));
    EXPECT_EQ(read.value("skipped").toString(), "line\nbreak");
}

TEST_F(HistoryCommand, ARunOfOptimizeIsTheNewestLine) {
    CtlRun run(false);
    KeepRuns(run.sim->runHistory());
    ASSERT_EQ(RunOptimize({}, *run.sim, run.io), kExitOk);
    const std::string receipt = run.out.str();
    // Empties the stream after the receipt was saved, so the next read sees only what the history
    // writes.
    run.out.str("");
    ASSERT_EQ(RunHistory({}, *run.sim, run.io), kExitOk);
    // The line break is kept because the receipt of optimize ends with one too.
    const std::string first = run.out.str().substr(0, run.out.str().find('\n') + 1);
    // Skips the time, "2005-01-01 00:16:40" being 19 characters. What follows must match word for
    // word what optimize itself printed, after the trigger between two pairs of spaces.
    EXPECT_EQ(first.substr(19), "  command line  " + receipt);
}

TEST_F(HistoryCommand, AWrongCommandLineSaysHow) {
    const struct {
        std::vector<std::string> args;
        std::string told;
    } cases[] = {{{"--tsv"}, "unknown option --tsv"}, {{"--json", "all"}, "unknown argument all"}};
    for (const auto& [args, told] : cases) {
        CtlRun run(false);
        EXPECT_EQ(RunHistory(args, *run.sim, run.io), kExitUsage);
        // Compared whole, so the order is fixed as well: the usage first, then the mistake.
        EXPECT_EQ(run.err.str(), "Usage: quenvaryctl history [--json]\nquenvaryctl: history: " + told + "\n");
        EXPECT_TRUE(run.out.str().empty());
    }
    CtlRun help(false);
    EXPECT_EQ(WriteHistoryHelp({"--help"}, help.io), kExitOk);
    // The help only has to begin with the usage line; more text may follow it.
    EXPECT_EQ(help.out.str().find("Usage: quenvaryctl history [--json]\n"), 0u);
}

} // namespace
} // namespace quenvary::ctl
