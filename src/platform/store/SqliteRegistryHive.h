// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Inside the registry store: a hive's database and its prepared statements, the keys opened
// through handles, and the state the store's files share. Only those files include it.
#include "platform/store/SqliteRegistry.h"
#include "platform/store/StoreFile.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <unistd.h>

namespace quenvary::platform {

namespace sqlite_hive {

constexpr int kBusyRetries = 3;

constexpr std::int64_t kRootKeyId = 1;

constexpr std::array<const char*, 7> kHiveNames = {
    "HKEY_CLASSES_ROOT",     "HKEY_CURRENT_USER",   "HKEY_LOCAL_MACHINE", "HKEY_USERS",
    "HKEY_PERFORMANCE_DATA", "HKEY_CURRENT_CONFIG", "HKEY_DYN_DATA",
};

// Names compare without regard to ASCII case; the stored name keeps its case.
inline std::string Fold(std::string_view name) {
    std::string folded(name);
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return folded;
}

// The calls take C strings: a name ends at its first NUL.
inline std::string_view CString(const std::string& text) {
    const std::size_t nul = text.find('\0');
    return nul == std::string::npos ? std::string_view(text) : std::string_view(text).substr(0, nul);
}

inline bool IsRoot(HKEY key) {
    return key >= HKEY_CLASSES_ROOT && key <= HKEY_DYN_DATA;
}

inline std::size_t HiveIndex(HKEY root) {
    return static_cast<std::size_t>(root - HKEY_CLASSES_ROOT);
}

// Sub-key path into its names. One trailing backslash is accepted; an empty path is the key
// itself; a leading backslash, an empty name inside the path or an over-long name is refused.
std::optional<std::vector<std::string>> SplitSubKey(std::string_view path);

inline long CodeOf(int sqliteResult) {
    switch (sqliteResult & 0xFF) {
    case SQLITE_OK:
    case SQLITE_DONE:
    case SQLITE_ROW:
        return ERROR_SUCCESS;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return ERROR_BUSY;
    case SQLITE_READONLY:
    case SQLITE_PERM:
        return ERROR_ACCESS_DENIED;
    case SQLITE_FULL:
        return ERROR_DISK_FULL;
    case SQLITE_NOMEM:
    case SQLITE_TOOBIG:
        return ERROR_NOT_ENOUGH_MEMORY;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return ERROR_REGISTRY_CORRUPT;
    default:
        return ERROR_REGISTRY_IO_FAILED;
    }
}

// A prepared statement of a hive, reset and unbound when the borrower is done.
class Statement {
public:
    explicit Statement(sqlite3_stmt* stmt) : stmt_(stmt) {}
    ~Statement() {
        if (stmt_) {
            sqlite3_reset(stmt_);
            sqlite3_clear_bindings(stmt_);
        }
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool ok() const { return stmt_ != nullptr; }
    sqlite3_stmt* get() const { return stmt_; }
    void Bind(int index, std::int64_t value) { sqlite3_bind_int64(stmt_, index, value); }
    void Bind(int index, std::string_view text) {
        sqlite3_bind_text64(stmt_, index, text.data() ? text.data() : "", text.size(), SQLITE_TRANSIENT,
                            SQLITE_UTF8);
    }
    void BindBlob(int index, const std::vector<std::uint8_t>& data) {
        // A non-null pointer keeps an empty value a zero-length blob rather than NULL.
        static const std::uint8_t empty = 0;
        sqlite3_bind_blob64(stmt_, index, data.empty() ? &empty : data.data(), data.size(), SQLITE_TRANSIENT);
    }
    int Step() { return sqlite3_step(stmt_); }

private:
    sqlite3_stmt* stmt_;
};

enum class StoreState { Ready, Empty, Damaged, Unavailable };

struct CheckResult {
    StoreState state;
    std::string reason;
    int sqliteCode = SQLITE_OK;
};

struct Hive {
    HKEY root = 0;
    sqlite3* db = nullptr;
    int fileHandle = -1; // held open while the hive is used; see OpenOnDisk
    bool fileReadOnly = false;
    bool markedReadOnly = false;
    bool unavailableReported = false;
    std::map<const char*, sqlite3_stmt*> statements;

    bool ReadOnly() const { return fileReadOnly || markedReadOnly; }

    Statement Prepare(const char* sql) {
        auto found = statements.find(sql);
        if (found != statements.end())
            return Statement(found->second);
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK) {
            sqlite3_finalize(stmt);
            return Statement(nullptr);
        }
        statements.emplace(sql, stmt);
        return Statement(stmt);
    }

    void Close() {
        for (auto& [sql, stmt] : statements)
            sqlite3_finalize(stmt);
        statements.clear();
        if (db)
            sqlite3_close_v2(db);
        db = nullptr;
        // Closed only after SQLite let go of the file: closing any descriptor of a file drops
        // the process's POSIX locks on it, SQLite's included.
        if (fileHandle >= 0)
            ::close(fileHandle);
        fileHandle = -1;
    }
};

struct OpenKey {
    HKEY root = 0;
    std::int64_t keyId = 0;
    std::uint32_t rights = 0;
};

// Statements and limits both the single calls and the batches use.
inline constexpr std::size_t kMaxValueNameLength = 16383;
inline constexpr const char* kKeyParentSql = "SELECT parent, folded FROM keys WHERE id = ?1";
inline constexpr const char* kSetValueSql =
    "INSERT INTO vals(key, name, folded, type, data) VALUES(?1, ?2, ?3, ?4, ?5) "
    "ON CONFLICT(key, folded) DO UPDATE SET type = excluded.type, data = excluded.data";
inline constexpr const char* kDeleteValueSql = "DELETE FROM vals WHERE key = ?1 AND folded = ?2";
// Removing a key and every key below it, with their values.
inline constexpr const char* kDeleteTreeValuesSql =
    "WITH RECURSIVE tree(id) AS (SELECT ?1 UNION ALL SELECT keys.id "
    "FROM keys JOIN tree ON keys.parent = tree.id) "
    "DELETE FROM vals WHERE key IN tree";
inline constexpr const char* kDeleteTreeKeysSql =
    "WITH RECURSIVE tree(id) AS (SELECT ?1 UNION ALL SELECT keys.id "
    "FROM keys JOIN tree ON keys.parent = tree.id) "
    "DELETE FROM keys WHERE id IN tree";

} // namespace sqlite_hive

using namespace sqlite_hive;

struct SqliteRegistry::Impl {
    RegistryStoreOptions options;
    std::mutex mutex;
    std::array<Hive, kHiveNames.size()> hives;
    std::unordered_map<HKEY, OpenKey> handles;
    HKEY nextHandle = 1;
    bool checkBeforeFirstUse = false; // see CheckExistingHivesBeforeFirstUse

    explicit Impl(RegistryStoreOptions opts) : options(std::move(opts)) {
        for (std::size_t i = 0; i < hives.size(); ++i)
            hives[i].root = static_cast<HKEY>(HKEY_CLASSES_ROOT + i);
    }
    ~Impl() {
        for (Hive& hive : hives)
            hive.Close();
    }

    std::ostream& Diagnostics() { return options.diagnostics ? *options.diagnostics : std::cerr; }

    std::string HivePath(const Hive& hive) const {
        return (std::filesystem::path(options.directory) / SqliteRegistry::HiveFileName(hive.root)).string();
    }

    // ---- opening a hive -------------------------------------------------------------------

    // The hive of a root, opened on first use. Null with code set when it cannot be used now.
    Hive* GetHive(HKEY root, long& code);
    // Opens every hive whose file exists (CheckExistingHives), with mutex held.
    void CheckExistingLocked();
    long OpenInMemory(Hive& hive);
    void ReportUnavailable(Hive& hive, const std::string& what);
    long OpenOnDisk(Hive& hive);
    void LockForCheck(int fd) const;
    void Ready(Hive& hive, int fd, bool readOnly);
    // Checks an opened hive file and hands it to SQLite; nothing when it must be looked at again.
    std::optional<long> UseFile(Hive& hive, const host::WalkedFolder& folder, const std::string& name,
                                StoreFile& file);
    static bool Writable(const host::WalkedFolder& folder, const std::string& name, const struct stat& st);
    long MoveDamaged(Hive& hive, const std::string& path, const std::string& reason);
    CheckResult OpenExisting(Hive& hive, const StoreFile& file, bool writable);
    int BusyWaitMs() const { return std::max(0, options.busyWaitMs); }

    void Configure(Hive& hive) const;
    static bool ScalarInt(sqlite3* db, const char* sql, std::int64_t& out, int& rc);
    static CheckResult Failed(sqlite3* db, int rc);
    static CheckResult Check(Hive& hive);

    // Lays out a new hive and seeds it, once: a second copy that gets here later finds the
    // work done.
    long Initialize(Hive& hive);

    // ---- transactions ---------------------------------------------------------------------

    // Runs work in one committed transaction. BEGIN IMMEDIATE takes the write lock first, so
    // two copies never deadlock upgrading a read; a busy store is waited for and retried while
    // the wait lasts, so one call waits about busyWaitMs in all, not that long per attempt.
    // BEGIN EXCLUSIVE (begin) also waits out every reader at the start, so the COMMIT itself
    // can no longer be refused busy: a reader holds back a rollback journal's commit, not its
    // write lock.
    template <typename Work>
    long WriteTransaction(Hive& hive, Work&& work, const char* begin = "BEGIN IMMEDIATE") {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(BusyWaitMs());
        const auto timeLeft = [&] { return std::chrono::steady_clock::now() < deadline; };
        for (int attempt = 0; attempt < kBusyRetries; ++attempt) {
            int rc = sqlite3_exec(hive.db, begin, nullptr, nullptr, nullptr);
            if ((rc & 0xFF) == SQLITE_BUSY) {
                if (!timeLeft())
                    break;
                continue;
            }
            if (rc != SQLITE_OK)
                return CodeOf(sqlite3_extended_errcode(hive.db));
            const long code = work();
            if (code != ERROR_SUCCESS) {
                sqlite3_exec(hive.db, "ROLLBACK", nullptr, nullptr, nullptr);
                return code;
            }
            for (int commit = 0; commit < kBusyRetries; ++commit) {
                rc = sqlite3_exec(hive.db, "COMMIT", nullptr, nullptr, nullptr);
                if ((rc & 0xFF) != SQLITE_BUSY || !timeLeft())
                    break;
            }
            if (rc == SQLITE_OK)
                return ERROR_SUCCESS;
            const long failed = CodeOf(sqlite3_extended_errcode(hive.db));
            if (!sqlite3_get_autocommit(hive.db))
                sqlite3_exec(hive.db, "ROLLBACK", nullptr, nullptr, nullptr);
            return failed;
        }
        return ERROR_BUSY;
    }

    // ---- keys -----------------------------------------------------------------------------

    // SYSTEM\CurrentControlSet of the machine hive leads to SYSTEM\ControlSet001.
    std::string_view Linked(Hive& hive, std::int64_t parent, std::string_view name);

    // Follows names from a key; with create, adds those missing (inside a write transaction).
    long Walk(Hive& hive, std::int64_t from, const std::vector<std::string>& names, bool create,
              std::int64_t& id);

    // The hive and key a handle stands for; a root stands for its hive's top key.
    long Resolve(HKEY key, Hive*& hive, OpenKey& open);

    // As Resolve, for a change of the key's values: the handle must carry the right to set
    // values and the hive must be writable.
    long ResolveForChange(HKEY key, Hive*& hive, OpenKey& open);
    HKEY NewHandle(const OpenKey& open);
    long OpenOrCreate(HKEY parent, const std::string& subKey, std::uint32_t samDesired, bool create,
                      HKEY& result);
};

} // namespace quenvary::platform
