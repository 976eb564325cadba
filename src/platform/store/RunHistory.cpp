// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/store/RunHistory.h"

#include "platform/store/StoreFile.h"

#include <sqlite3.h>

#include <cerrno>
#include <ctime>
#include <limits>

namespace quenvary::platform {

// Keeps the latest kKeptRuns runs, in a deque or in an SQLite table, under rising ids. A run is
// appended first; SetCameBack later fills in its last two figures through the id Append returned,
// and Latest reads newest first. The SQLite class opens its file and creates the table in the
// constructor; if that fails db stays null, and later calls answer with failure or an empty list.
// Both Append methods stamp the time themselves, over whatever the caller set.
std::int64_t MemoryRunHistory::Append(RunRecord record) {
    record.id = nextId_++;
    record.unixTime = clock_ ? clock_() : 0;
    records_.push_back(std::move(record));
    while (records_.size() > static_cast<std::size_t>(kKeptRuns))
        records_.pop_front();
    return records_.back().id;
}

// The run may have been trimmed by Append since; then nothing changes and the answer is false.
bool MemoryRunHistory::SetCameBack(std::int64_t id, std::uint64_t bytes, std::uint32_t seconds) {
    for (RunRecord& record : records_)
        if (record.id == id) {
            record.cameBack = bytes;
            record.cameBackSeconds = seconds;
            return true;
        }
    return false;
}

// Walks back from the newest end. A count of zero or less gives an empty list.
std::vector<RunRecord> MemoryRunHistory::Latest(int count) {
    std::vector<RunRecord> latest;
    for (auto it = records_.rbegin(); it != records_.rend() && static_cast<int>(latest.size()) < count; ++it)
        latest.push_back(*it);
    return latest;
}

namespace {

// How long a statement waits for another copy's lock before SQLite answers busy.
constexpr int kBusyTimeoutMs = 2000;

// AUTOINCREMENT keeps a trimmed run's id from being given out again, so a late SetCameBack cannot
// land on a different run. The nullable columns hold what was not measured.
constexpr const char* kSchema = R"(CREATE TABLE IF NOT EXISTS optimizer_runs (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    time INTEGER NOT NULL,
    trigger TEXT NOT NULL,
    skipped TEXT,
    available_before INTEGER,
    available_after INTEGER,
    taken INTEGER,
    milliseconds INTEGER,
    cache_dropped INTEGER,
    swapped_out INTEGER,
    came_back INTEGER,
    came_back_seconds INTEGER))";

// SQLite keeps signed 64-bit integers; a byte count past that is stored as the largest.
sqlite3_int64 Stored(std::uint64_t value) {
    // 2^63 is stored as 2^63 - 1; a plain cast would make it negative, which ColumnOptional reads
    // as not measured.
    return value > static_cast<std::uint64_t>(std::numeric_limits<sqlite3_int64>::max())
               ? std::numeric_limits<sqlite3_int64>::max()
               : static_cast<sqlite3_int64>(value);
}

// An absent value becomes NULL, so a measured zero stays distinct from no measurement.
template <typename T>
void BindOptional(sqlite3_stmt* statement, int index, const std::optional<T>& value) {
    if (value)
        sqlite3_bind_int64(statement, index, Stored(*value));
    else
        sqlite3_bind_null(statement, index);
}

template <typename T>
std::optional<T> ColumnOptional(sqlite3_stmt* statement, int column) {
    // Asked first because sqlite3_column_int64 turns NULL into 0.
    if (sqlite3_column_type(statement, column) == SQLITE_NULL)
        return std::nullopt;
    const sqlite3_int64 value = sqlite3_column_int64(statement, column);
    // A value edited by hand to something no run gives reads as not measured.
    if (value < 0 || static_cast<std::uint64_t>(value) > std::numeric_limits<T>::max())
        return std::nullopt;
    // For a 32-bit field 4294967295 gets here, while 4294967296 was turned away above.
    return static_cast<T>(value);
}

// SQLite gives a null pointer for NULL, so a run stored without a skip reason reads back with an
// empty one.
std::string ColumnText(sqlite3_stmt* statement, int column) {
    const unsigned char* text = sqlite3_column_text(statement, column);
    return text ? reinterpret_cast<const char*>(text) : "";
}

// Owns one prepared statement for the length of a call. A null database or SQL that does not
// prepare leaves it empty, which callers test before binding; finalizing null does nothing.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) {
        if (db)
            sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr);
    }
    ~Statement() { sqlite3_finalize(statement_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    sqlite3_stmt* get() const { return statement_; }
    explicit operator bool() const { return statement_ != nullptr; }

private:
    sqlite3_stmt* statement_ = nullptr;
};

} // namespace

struct SqliteRunHistory::Impl {
    sqlite3* db = nullptr;
    StoreFile file;           // held while SQLite uses it, as a hive's is
    std::string openProblem;  // why there is no db
    std::string writeProblem; // why an open db is only read
    std::string lastFailure;

    // False without a database, so Append already fails at its BEGIN, with openProblem as the
    // reason.
    bool Exec(const char* sql) { return db && sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }
    bool Open(const std::string& folder);
    bool OpenFile(const std::string& folder);
    // Also used after a failed sqlite3_open_v2, which can leave a handle that still has to be
    // closed.
    void Close(const std::string& why) {
        openProblem = why;
        sqlite3_close(db);
        db = nullptr;
    }
    std::string Error() const {
        if (!db)
            return openProblem;
        // The path is empty for a history in memory, and the message then stands alone.
        return (file.path.empty() ? "" : "\"" + file.path + "\": ") + sqlite3_errmsg(db);
    }
    // The 0 is no run's id for Append and converts to false for SetCameBack.
    std::int64_t Failed(const std::string& why) {
        lastFailure = why.empty() ? "it cannot be written" : why;
        return 0;
    }
};

bool SqliteRunHistory::Impl::Open(const std::string& folder) {
    if (folder.empty()) {
        if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) ==
            SQLITE_OK)
            return true;
        Close("out of memory");
        return false;
    }
    if (!OpenFile(folder))
        return false;
    // Another user's history (root's, in a user's folder) is read, never written.
    const bool own = file.st.st_uid == ::geteuid();
    if (!own)
        writeProblem = "\"" + file.path + "\" belongs to another user";
    const int flags = (own ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY) | kStoreOpenFlags;
    if (sqlite3_open_v2(file.path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        Close("\"" + file.path + "\": " + (db ? sqlite3_errmsg(db) : "out of memory"));
        return false;
    }
    // SQLite opened the file by name, after OpenStoreFile did; this compares its file with the
    // descriptor already held.
    if (!HoldsFile(db, file.fd.get())) {
        Close("\"" + file.path + "\" was replaced while it was opened");
        return false;
    }
    return true;
}

bool SqliteRunHistory::Impl::OpenFile(const std::string& folder) {
    const auto walked = OpenStoreFolder(folder, openProblem);
    if (!walked)
        return false;
    auto opened = OpenStoreFile(*walked, kFileName, true);
    if (!opened) {
        openProblem = "\"" + StorePath(*walked, kFileName) + "\": " + StoreFileProblem(errno);
        return false;
    }
    file = std::move(*opened);
    return true;
}

SqliteRunHistory::SqliteRunHistory(const std::string& folder) : impl_(std::make_unique<Impl>()) {
    if (!impl_->Open(folder))
        return;
    // Two running copies share the file as they share the hives.
    sqlite3_busy_timeout(impl_->db, kBusyTimeoutMs);
    impl_->Exec("PRAGMA journal_mode=DELETE");
    // On another user's file, opened read-only, this succeeds only when the table is already
    // there; otherwise the history is closed.
    if (!impl_->Exec(kSchema))
        impl_->Close(impl_->Error());
}

// SQLite lets go of the file here, before impl_ and the StoreFile in it are destroyed.
SqliteRunHistory::~SqliteRunHistory() {
    if (impl_->db)
        sqlite3_close(impl_->db);
}

std::string SqliteRunHistory::LastFailure() const {
    return impl_->lastFailure;
}

std::int64_t SqliteRunHistory::Append(RunRecord record) {
    if (!impl_->writeProblem.empty())
        return impl_->Failed(impl_->writeProblem);
    // Takes the write lock up front, so the insert and the trim are committed or rolled back
    // together.
    if (!impl_->Exec("BEGIN IMMEDIATE"))
        return impl_->Failed(impl_->Error());
    Statement insert(impl_->db, "INSERT INTO optimizer_runs (time, trigger, skipped, available_before, "
                                "available_after, taken, milliseconds, cache_dropped, swapped_out, came_back, "
                                "came_back_seconds) VALUES (?,?,?,?,?,?,?,?,?,?,?)");
    // Stays 0 until the insert is done and returns to 0 if the trim fails, so one test below
    // chooses between COMMIT and ROLLBACK.
    std::int64_t id = 0;
    if (insert) {
        sqlite3_stmt* s = insert.get();
        sqlite3_bind_int64(s, 1, static_cast<sqlite3_int64>(std::time(nullptr)));
        sqlite3_bind_text(s, 2, record.trigger.c_str(), -1, SQLITE_TRANSIENT);
        if (record.skipped.empty())
            sqlite3_bind_null(s, 3);
        else
            sqlite3_bind_text(s, 3, record.skipped.c_str(), -1, SQLITE_TRANSIENT);
        BindOptional(s, 4, record.availableBefore);
        BindOptional(s, 5, record.availableAfter);
        BindOptional(s, 6, record.takenBytes);
        BindOptional(s, 7, record.milliseconds);
        BindOptional(s, 8, record.cacheDropped);
        BindOptional(s, 9, record.swappedOut);
        BindOptional(s, 10, record.cameBack);
        BindOptional(s, 11, record.cameBackSeconds);
        if (sqlite3_step(s) == SQLITE_DONE)
            id = sqlite3_last_insert_rowid(impl_->db);
    }
    // The highest ids are the newest runs; with kKeptRuns rows or fewer nothing is deleted.
    Statement trim(impl_->db, "DELETE FROM optimizer_runs WHERE id NOT IN "
                              "(SELECT id FROM optimizer_runs ORDER BY id DESC LIMIT ?)");
    if (id != 0 && trim) {
        sqlite3_bind_int(trim.get(), 1, kKeptRuns);
        if (sqlite3_step(trim.get()) != SQLITE_DONE)
            id = 0;
    }
    if (id == 0 || !impl_->Exec("COMMIT")) {
        // Read before ROLLBACK replaces the database's error message.
        const std::string why = impl_->Error();
        impl_->Exec("ROLLBACK");
        return impl_->Failed(why);
    }
    impl_->lastFailure.clear();
    return id;
}

// The single UPDATE is its own transaction, so no BEGIN is needed.
bool SqliteRunHistory::SetCameBack(std::int64_t id, std::uint64_t bytes, std::uint32_t seconds) {
    if (!impl_->writeProblem.empty())
        return impl_->Failed(impl_->writeProblem);
    Statement update(impl_->db, "UPDATE optimizer_runs SET came_back = ?, came_back_seconds = ? WHERE id = ?");
    if (!update)
        return impl_->Failed(impl_->Error());
    sqlite3_bind_int64(update.get(), 1, Stored(bytes));
    sqlite3_bind_int64(update.get(), 2, seconds);
    sqlite3_bind_int64(update.get(), 3, id);
    if (sqlite3_step(update.get()) != SQLITE_DONE)
        return impl_->Failed(impl_->Error());
    // An UPDATE that matches no row still succeeds; the change count tells that the run has been
    // trimmed.
    if (sqlite3_changes(impl_->db) != 1)
        return impl_->Failed("the run's record is no longer kept");
    impl_->lastFailure.clear();
    return true;
}

std::vector<RunRecord> SqliteRunHistory::Latest(int count) {
    std::vector<RunRecord> latest;
    Statement select(impl_->db, "SELECT id, time, trigger, skipped, available_before, available_after, taken, "
                                "milliseconds, cache_dropped, swapped_out, came_back, came_back_seconds "
                                "FROM optimizer_runs ORDER BY id DESC LIMIT ?");
    if (!select)
        return latest;
    sqlite3_stmt* s = select.get();
    sqlite3_bind_int(s, 1, count);
    // An error ends the loop as the last row does, and the rows read so far are returned. Columns
    // count from 0 in SELECT order, whereas bound parameters count from 1.
    while (sqlite3_step(s) == SQLITE_ROW) {
        RunRecord r;
        r.id = sqlite3_column_int64(s, 0);
        r.unixTime = sqlite3_column_int64(s, 1);
        r.trigger = ColumnText(s, 2);
        r.skipped = ColumnText(s, 3);
        r.availableBefore = ColumnOptional<std::uint64_t>(s, 4);
        r.availableAfter = ColumnOptional<std::uint64_t>(s, 5);
        r.takenBytes = ColumnOptional<std::uint64_t>(s, 6);
        r.milliseconds = ColumnOptional<std::uint32_t>(s, 7);
        r.cacheDropped = ColumnOptional<std::uint64_t>(s, 8);
        r.swappedOut = ColumnOptional<std::uint64_t>(s, 9);
        r.cameBack = ColumnOptional<std::uint64_t>(s, 10);
        r.cameBackSeconds = ColumnOptional<std::uint32_t>(s, 11);
        latest.push_back(std::move(r));
    }
    return latest;
}

} // namespace quenvary::platform
