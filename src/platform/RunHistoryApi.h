// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's history of optimizations, kept in its store so another program (the command-line
// tool) can read it too.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quenvary::platform {

// One optimization, or one automatic run that was held back. Byte counts; nothing for a figure
// the machine could not measure.
struct RunRecord {
    std::int64_t id = 0;       // given by the store
    std::int64_t unixTime = 0; // when the run started (or was held back); given by the store
    std::string trigger;       // "button", "hot key", "automatic", "command line"
    std::string skipped;       // why an automatic run was held back; empty for a run
    std::optional<std::uint64_t> availableBefore;
    std::optional<std::uint64_t> availableAfter;
    std::optional<std::uint64_t> takenBytes;
    std::optional<std::uint32_t> milliseconds;
    std::optional<std::uint64_t> cacheDropped;
    std::optional<std::uint64_t> swappedOut;
    std::optional<std::uint64_t> cameBack;
    std::optional<std::uint32_t> cameBackSeconds; // how long what came back was watched
};

class RunHistoryApi {
public:
    static constexpr int kKeptRuns = 100;

    virtual ~RunHistoryApi() = default;
    // Adds a record, stamped with the time now; only the latest kKeptRuns are kept. The record's
    // id, or 0 when the store could not take it.
    virtual std::int64_t Append(RunRecord record) = 0;
    // What came back after run id, once measured. False when the record is gone.
    virtual bool SetCameBack(std::int64_t id, std::uint64_t bytes, std::uint32_t seconds) = 0;
    // The latest records, newest first.
    virtual std::vector<RunRecord> Latest(int count) = 0;
    // Why the last Append or SetCameBack could not keep its figures, in a few words; empty when
    // it kept them.
    virtual std::string LastFailure() const { return {}; }
};

} // namespace quenvary::platform
