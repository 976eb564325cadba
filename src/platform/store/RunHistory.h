// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/RunHistoryApi.h"

#include <deque>
#include <functional>
#include <memory>
#include <string>

namespace quenvary::platform {

// The history in memory: the sim machine's, stamped by the clock it is given.
class MemoryRunHistory final : public RunHistoryApi {
public:
    explicit MemoryRunHistory(std::function<std::int64_t()> clock) : clock_(std::move(clock)) {}
    std::int64_t Append(RunRecord record) override;
    bool SetCameBack(std::int64_t id, std::uint64_t bytes, std::uint32_t seconds) override;
    std::vector<RunRecord> Latest(int count) override;

private:
    std::function<std::int64_t()> clock_;
    std::deque<RunRecord> records_; // oldest first
    std::int64_t nextId_ = 1;
};

// The host's history: the table "optimizer_runs" of one SQLite file beside the registry's hives,
// readable with sqlite3. Every write is one committed transaction. A file that cannot be opened
// or written loses the history, never the run: each call then keeps nothing and LastFailure
// says why, for the caller to tell.
class SqliteRunHistory final : public RunHistoryApi {
public:
    static constexpr const char* kFileName = "history.sqlite";

    // The file kFileName in folder, made there (0600, the folder 0700) when missing; an empty
    // folder keeps the history in memory.
    explicit SqliteRunHistory(const std::string& folder);
    ~SqliteRunHistory() override;
    SqliteRunHistory(const SqliteRunHistory&) = delete;
    SqliteRunHistory& operator=(const SqliteRunHistory&) = delete;

    std::int64_t Append(RunRecord record) override;
    bool SetCameBack(std::int64_t id, std::uint64_t bytes, std::uint32_t seconds) override;
    std::vector<RunRecord> Latest(int count) override;
    std::string LastFailure() const override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace quenvary::platform
