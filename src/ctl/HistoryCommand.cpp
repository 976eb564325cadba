// SPDX-License-Identifier: GPL-3.0-or-later
#include "ctl/HistoryCommand.h"

#include "ctl/CtlArgs.h"

#include "memory/Receipt.h"
#include "platform/CorePlatform.h"

#include <ctime>
#include <optional>

namespace quenvary::ctl {

namespace {

// Prints the kept optimization records, newest first, as lines of text or as one JSON document.
// RunHistory fetches them in one call, and Line or JsonRun turns each into output. Both rebuild
// the receipt with FromRecord and word it with PageLine, so the sentence is the same in either
// form. Times differ: the text uses local time, the JSON uses UTC and adds the raw Unix time.
constexpr const char* kUsage = "Usage: quenvaryctl history [--json]\n";
constexpr const char* kHelp =
    "Usage: quenvaryctl history [--json]\n"
    "\n"
    "Lists the receipts of the last optimizations, newest first, from the window, its hot key,\n"
    "its automatic trigger and this command alike: when (local time), who asked, and what the\n"
    "run freed, took and how long, where the memory came from, and what came back in the minute\n"
    "after: pages every program on the machine read in again, not only those the run pushed out.\n"
    "Automatic runs that were held back say why. The text's \"Mb\" is the window's megabyte of\n"
    "1,044,032 bytes.\n"
    "\n"
    "  --json   one JSON document: {\"runs\": [...]}, every figure in bytes, null for what was not\n"
    "           measured\n"
    "  --help   show this help\n";

// The width of the longest trigger name, "command line".
constexpr std::size_t kTriggerWidth = 12;

std::string TimeText(std::int64_t unixTime, bool utc) {
    const std::time_t time = static_cast<std::time_t>(unixTime);
    std::tm parts{};
    // Both calls fill the caller's own struct and return null when the year does not fit in it;
    // the record is then still shown, with "?" for its time.
    if (!(utc ? gmtime_r(&time, &parts) : localtime_r(&time, &parts)))
        return "?";
    char text[32];
    // A result of 0 means the text did not fit, and the buffer's contents are then unspecified.
    // Time 0 in UTC gives 1970-01-01T00:00:00Z, 20 characters of the 32.
    if (std::strftime(text, sizeof text, utc ? "%Y-%m-%dT%H:%M:%SZ" : "%Y-%m-%d %H:%M:%S", &parts) == 0)
        return "?";
    return text;
}

std::string Line(const platform::RunRecord& record) {
    std::string trigger = record.trigger;
    // A shorter name is padded so that the receipts line up: 6 letters get 6 blanks. A longer one
    // is kept whole and pushes its line to the right.
    if (trigger.size() < kTriggerWidth)
        trigger.append(kTriggerWidth - trigger.size(), ' ');
    return TimeText(record.unixTime, false) + "  " + trigger + "  " +
           memory::PageLine(memory::FromRecord(record), nullptr);
}

template <typename Number> std::string JsonNumber(const std::optional<Number>& value) {
    return value ? std::to_string(*value) : "null";
}

std::string JsonRun(const platform::RunRecord& record) {
    const memory::RunReceipt receipt = memory::FromRecord(record);
    // A record with a reason for being skipped is a run that was held back; an empty reason means
    // it took place.
    const bool ran = record.skipped.empty();
    std::string json = "{\"id\":" + std::to_string(record.id);
    json += ",\"time\":" + JsonString(TimeText(record.unixTime, true));
    json += ",\"unixTime\":" + std::to_string(record.unixTime);
    json += ",\"trigger\":" + JsonString(record.trigger);
    json += ",\"skipped\":" + (ran ? std::string("null") : JsonString(record.skipped));
    json += ",\"availableBefore\":" + JsonNumber(record.availableBefore);
    json += ",\"availableAfter\":" + JsonNumber(record.availableAfter);
    // A difference needs both readings. With either one missing the figure is null, not a number
    // worked out from half a measurement.
    const bool freedKnown = record.availableBefore && record.availableAfter;
    json += ",\"freed\":" + (freedKnown ? std::to_string(receipt.Freed()) : std::string("null"));
    json += ",\"taken\":" + JsonNumber(record.takenBytes);
    json += ",\"milliseconds\":" + JsonNumber(record.milliseconds);
    json += ",\"cacheDropped\":" + JsonNumber(record.cacheDropped);
    json += ",\"swappedOut\":" + JsonNumber(record.swappedOut);
    json += ",\"cameBack\":" + JsonNumber(record.cameBack);
    // The receipt holds the seconds as a plain number even when nothing was measured, so they are
    // written only along with cameBack and are null otherwise.
    json += ",\"cameBackSeconds\":" +
            JsonNumber(record.cameBack ? std::optional(receipt.cameBackSeconds) : std::nullopt);
    json += ",\"receipt\":" + JsonString(memory::PageLine(receipt, nullptr));
    return json + "}";
}

} // namespace

int WriteHistoryHelp(const std::vector<std::string>&, CtlIo& io) {
    io.out << kHelp;
    return kExitOk;
}

int RunHistory(const std::vector<std::string>& args, platform::CorePlatform& platform, CtlIo& io) {
    const CtlArgs parsed = ParseCtlArgs(args, {"--json"});
    std::string wrong = parsed.error;
    // The command takes options only, and just the first stray argument is named.
    if (wrong.empty() && !parsed.operands.empty())
        wrong = "unknown argument " + parsed.operands.front();
    if (!wrong.empty()) {
        io.err << kUsage;
        return Fail(io, "history: " + wrong, kExitUsage);
    }
    const bool json = parsed.Has("--json");

    const std::vector<platform::RunRecord> records =
        platform.runHistory().Latest(platform::RunHistoryApi::kKeptRuns);
    if (json) {
        io.out << "{\"runs\":[";
        // The comma goes before every entry but the first, so the last has none after it; an empty
        // history gives {"runs":[]}.
        for (std::size_t i = 0; i < records.size(); ++i)
            io.out << (i ? ",\n" : "\n") << JsonRun(records[i]);
        io.out << (records.empty() ? "]}\n" : "\n]}\n");
        return kExitOk;
    }
    for (const platform::RunRecord& record : records)
        io.out << Line(record) << '\n';
    // Said only to a person at a terminal; a script reading the text gets no lines for an empty
    // history. The status is 0 either way.
    if (records.empty() && io.outIsTerminal)
        io.out << "No optimization has run yet.\n";
    return kExitOk;
}

} // namespace quenvary::ctl
