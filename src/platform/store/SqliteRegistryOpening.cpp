// SPDX-License-Identifier: GPL-3.0-or-later
// Opening a hive: its file checked before use, a damaged one set aside and a new one started,
// and a new hive laid out and seeded.
#include "platform/store/SqliteRegistryHive.h"
#include "platform/store/StoreFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

namespace quenvary::platform {

namespace {

// Marks a database as one of our hives ("QRGS"), and the layout of its tables.
constexpr int kApplicationId = 0x51524753;
constexpr int kSchemaVersion = 1;

// The keys a fresh Windows installation has and the program writes under.
constexpr std::array<const char*, 6> kMachineSeed = {
    "SYSTEM\\ControlSet001\\Control\\Session Manager\\Memory Management",
    "SYSTEM\\ControlSet001\\Control\\FileSystem",
    "SYSTEM\\ControlSet001\\Services\\lanmanserver\\parameters",
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run",
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion",
    "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion",
};
constexpr std::array<const char*, 3> kUserSeed = {
    "Control Panel\\Desktop",
    "Control Panel\\Desktop\\WindowMetrics",
    "Software\\Microsoft\\Windows\\CurrentVersion\\Run",
};

constexpr const char* kSchemaSql = R"sql(
CREATE TABLE IF NOT EXISTS keys(
    id INTEGER PRIMARY KEY,
    parent INTEGER NOT NULL,
    name TEXT NOT NULL,
    folded TEXT NOT NULL,
    UNIQUE(parent, folded));
CREATE TABLE IF NOT EXISTS vals(
    key INTEGER NOT NULL,
    name TEXT NOT NULL,
    folded TEXT NOT NULL,
    type INTEGER NOT NULL,
    data BLOB NOT NULL,
    PRIMARY KEY(key, folded)) WITHOUT ROWID;
INSERT OR IGNORE INTO keys(id, parent, name, folded) VALUES(1, 0, '', '');
)sql";

std::string OneLine(std::string text) {
    for (char& c : text)
        if (c == '\n' || c == '\r')
            c = ' ';
    return text;
}

std::string TimeStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y%m%d-%H%M%S", &local);
    return buffer;
}

// Moves path to a new name, never replacing a file that is already there. Returns the new
// name, or nothing when it could not be moved.
std::optional<std::string> MoveAside(const std::string& path, std::string& error) {
    const std::string base = path + ".damaged-" + TimeStamp();
    for (int n = 1; n < 1000; ++n) {
        const std::string target = n == 1 ? base : base + "-" + std::to_string(n);
        // link() fails when the target exists, so an earlier damaged file is never replaced.
        if (::link(path.c_str(), target.c_str()) == 0) {
            if (::unlink(path.c_str()) != 0) {
                error = std::strerror(errno);
                ::unlink(target.c_str());
                return std::nullopt;
            }
            return target;
        }
        if (errno == EEXIST)
            continue;
        if (errno == EPERM || errno == ENOTSUP || errno == EXDEV || errno == EMLINK) {
            // A file system without hard links: check, then rename.
            struct stat st {};
            if (::lstat(target.c_str(), &st) == 0)
                continue;
            if (::rename(path.c_str(), target.c_str()) == 0)
                return target;
        }
        error = std::strerror(errno);
        return std::nullopt;
    }
    error = "no free name to move it to";
    return std::nullopt;
}

} // namespace

Hive* SqliteRegistry::Impl::GetHive(HKEY root, long& code) {
    if (checkBeforeFirstUse)
        CheckExistingLocked();
    Hive& hive = hives[HiveIndex(root)];
    if (hive.db)
        return &hive;
    code = options.directory.empty() ? OpenInMemory(hive) : OpenOnDisk(hive);
    return hive.db ? &hive : nullptr;
}

long SqliteRegistry::Impl::OpenInMemory(Hive& hive) {
    if (sqlite3_open_v2(":memory:", &hive.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        hive.Close();
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    const long code = Initialize(hive);
    if (code != ERROR_SUCCESS)
        hive.Close();
    return code;
}

void SqliteRegistry::Impl::ReportUnavailable(Hive& hive, const std::string& what) {
    if (hive.unavailableReported)
        return;
    hive.unavailableReported = true;
    Diagnostics() << "quenvary: the registry store \"" << HivePath(hive)
                  << "\" cannot be used: " << OneLine(what) << "\n";
    Diagnostics().flush();
}

long SqliteRegistry::Impl::OpenOnDisk(Hive& hive) {
    std::string why;
    const auto folder = OpenStoreFolder(options.directory, why);
    if (!folder) {
        ReportUnavailable(hive, why);
        return ERROR_REGISTRY_IO_FAILED;
    }
    const std::string name = SqliteRegistry::HiveFileName(hive.root);
    // Another copy of the program may be moving a damaged file or creating a new one at the
    // same moment; a few rounds settle it.
    for (int attempt = 0; attempt < 4; ++attempt) {
        std::optional<StoreFile> file = OpenStoreFile(*folder, name, false);
        // O_EXCL is not used: another copy may create it at the same time, and then both
        // initialise it in turn (Initialize does nothing the second time).
        if (!file && errno == ENOENT && !(file = OpenStoreFile(*folder, name, true))) {
            ReportUnavailable(hive, "it cannot be made (" + StoreFileProblem(errno) + ")");
            return ERROR_REGISTRY_IO_FAILED;
        }
        if (!file && errno != EACCES) {
            ReportUnavailable(hive, StoreFileProblem(errno));
            return ERROR_REGISTRY_IO_FAILED;
        }
        if (!file) {
            // A file we may not read (only where the mode bits really bind) is unreadable.
            const long moved = MoveDamaged(hive, StorePath(*folder, name), "it cannot be read");
            if (moved != ERROR_SUCCESS)
                return moved;
            continue;
        }
        if (const std::optional<long> code = UseFile(hive, *folder, name, *file))
            return *code;
    }
    ReportUnavailable(hive, "it keeps changing under another copy of the program");
    return ERROR_BUSY;
}

std::optional<long> SqliteRegistry::Impl::UseFile(Hive& hive, const host::WalkedFolder& folder,
                                                  const std::string& name, StoreFile& file) {
    // Only one copy checks (and perhaps moves) a given file at a time. flock is separate from
    // SQLite's own fcntl locks.
    LockForCheck(file.fd.get());
    struct stat byName {};
    if (::fstatat(folder.fd.get(), name.c_str(), &byName, AT_SYMLINK_NOFOLLOW) != 0 ||
        byName.st_ino != file.st.st_ino || byName.st_dev != file.st.st_dev)
        return std::nullopt; // someone else replaced it meanwhile: look again
    const bool writable = Writable(folder, name, file.st);
    CheckResult check = OpenExisting(hive, file, writable);
    if (check.state == StoreState::Empty) {
        if (writable) {
            const long code = Initialize(hive);
            if (code == ERROR_SUCCESS) {
                Ready(hive, file.fd.release(), !writable);
                return ERROR_SUCCESS;
            }
            hive.Close();
            if (code != ERROR_BUSY)
                ReportUnavailable(hive, "a new store cannot be written");
            return code;
        }
        check = {StoreState::Damaged, "it is empty and read-only", SQLITE_OK};
    }
    if (check.state == StoreState::Ready) {
        if (file.st.st_uid != ::geteuid())
            Diagnostics() << "quenvary: the registry store \"" << HivePath(hive)
                          << "\" belongs to another user, so its settings can be read but not changed\n";
        Ready(hive, file.fd.release(), !writable);
        return ERROR_SUCCESS;
    }
    hive.Close();
    if (check.state == StoreState::Unavailable) {
        // Another process holds the file: fail now, and open it at a later call.
        if ((check.sqliteCode & 0xFF) == SQLITE_BUSY)
            return ERROR_BUSY;
        ReportUnavailable(hive, check.reason);
        return CodeOf(check.sqliteCode);
    }
    // The handle is closed after the move, so no other copy checks the file meanwhile.
    const long moved = MoveDamaged(hive, file.path, check.reason);
    if (moved != ERROR_SUCCESS)
        return moved;
    return std::nullopt; // start a new store in its place
}

bool SqliteRegistry::Impl::Writable(const host::WalkedFolder& folder, const std::string& name,
                                    const struct stat& st) {
    // Tests and services run as root, where access(2) says yes to everything: the mode bits are
    // what mark a hive read-only. Another user's hive is read, never written.
    return st.st_uid == ::geteuid() && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0 &&
           ::faccessat(folder.fd.get(), name.c_str(), W_OK, 0) == 0;
}

void SqliteRegistry::Impl::LockForCheck(int fd) const {
    // Bounded: a check takes milliseconds, and a stuck copy must not hang this one.
    for (int waited = 0; waited < BusyWaitMs(); waited += 10) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void SqliteRegistry::Impl::Ready(Hive& hive, int fd, bool readOnly) {
    ::flock(fd, LOCK_UN);
    hive.fileHandle = fd;
    hive.fileReadOnly = readOnly;
    hive.unavailableReported = false;
}

long SqliteRegistry::Impl::MoveDamaged(Hive& hive, const std::string& path, const std::string& reason) {
    std::string error;
    const std::optional<std::string> aside = MoveAside(path, error);
    if (!aside) {
        // Never overwrite it: the hive stays unusable until the file is dealt with.
        ReportUnavailable(hive, "it is damaged (" + reason + ") and cannot be moved aside (" + error + ")");
        return ERROR_REGISTRY_CORRUPT;
    }
    // A journal left beside the damaged file belongs to it.
    const std::string journal = path + "-journal";
    struct stat st {};
    if (::lstat(journal.c_str(), &st) == 0 && ::lstat((*aside + "-journal").c_str(), &st) != 0)
        ::rename(journal.c_str(), (*aside + "-journal").c_str());
    Diagnostics() << "quenvary: the registry store \"" << path << "\" is damaged (" << OneLine(reason)
                  << "); it was moved to \"" << *aside << "\" and a new store was started\n";
    Diagnostics().flush();
    return ERROR_SUCCESS;
}

CheckResult SqliteRegistry::Impl::OpenExisting(Hive& hive, const StoreFile& file, bool writable) {
    const int flags = (writable ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY) | kStoreOpenFlags;
    const int rc = sqlite3_open_v2(file.path.c_str(), &hive.db, flags, nullptr);
    if (rc != SQLITE_OK) {
        const std::string why = hive.db ? sqlite3_errmsg(hive.db) : "out of memory";
        const int code = hive.db ? sqlite3_extended_errcode(hive.db) : SQLITE_NOMEM;
        if ((code & 0xFF) == SQLITE_NOTADB || (code & 0xFF) == SQLITE_CORRUPT)
            return {StoreState::Damaged, why, code};
        return {StoreState::Unavailable, why, code};
    }
    if (!HoldsFile(hive.db, file.fd.get())) // replaced meanwhile: like a busy file, opened at a later call
        return {StoreState::Unavailable, "it was replaced while it was opened", SQLITE_BUSY};
    Configure(hive);
    return Check(hive);
}

void SqliteRegistry::Impl::Configure(Hive& hive) const {
    sqlite3_busy_timeout(hive.db, BusyWaitMs());
    // A hive file comes from outside: no triggers or views of its own may run.
    sqlite3_db_config(hive.db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(hive.db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    // Rollback journal rather than WAL: a hive stays one file at rest, so a read-only file
    // works as it is and a damaged one is moved aside whole; the store is written rarely,
    // so WAL's readers-beside-a-writer gain nothing. The commit is the journal's removal;
    // EXTRA is FULL plus a sync of the folder after that removal, so an acknowledged
    // write survives a crash and a power cut, not only a killed process.
    sqlite3_exec(hive.db, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
    sqlite3_exec(hive.db, "PRAGMA synchronous=EXTRA", nullptr, nullptr, nullptr);
}

bool SqliteRegistry::Impl::ScalarInt(sqlite3* db, const char* sql, std::int64_t& out, int& rc) {
    sqlite3_stmt* stmt = nullptr;
    rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW) {
            out = sqlite3_column_int64(stmt, 0);
            rc = SQLITE_OK;
        }
    }
    if (rc != SQLITE_OK)
        rc = sqlite3_extended_errcode(db);
    sqlite3_finalize(stmt);
    return rc == SQLITE_OK;
}

CheckResult SqliteRegistry::Impl::Failed(sqlite3* db, int rc) {
    const int base = rc & 0xFF;
    if (base == SQLITE_NOTADB || base == SQLITE_CORRUPT)
        return {StoreState::Damaged, sqlite3_errmsg(db), rc};
    return {StoreState::Unavailable, sqlite3_errmsg(db), rc};
}

CheckResult SqliteRegistry::Impl::Check(Hive& hive) {
    sqlite3* db = hive.db;
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &stmt, nullptr);
    std::string verdict;
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW) {
            const unsigned char* text = sqlite3_column_text(stmt, 0);
            verdict = text ? reinterpret_cast<const char*>(text) : "";
            rc = SQLITE_OK;
        }
    }
    if (rc != SQLITE_OK)
        rc = sqlite3_extended_errcode(db);
    sqlite3_finalize(stmt);
    if (rc != SQLITE_OK)
        return Failed(db, rc);
    if (verdict != "ok")
        return {StoreState::Damaged, "quick_check: " + verdict, SQLITE_CORRUPT};

    std::int64_t appId = 0, version = 0, objects = 0, foreign = 0;
    if (!ScalarInt(db, "PRAGMA application_id", appId, rc) ||
        !ScalarInt(db, "PRAGMA user_version", version, rc) ||
        !ScalarInt(db, "SELECT count(*) FROM sqlite_schema", objects, rc) ||
        !ScalarInt(db,
                   "SELECT count(*) FROM sqlite_schema WHERE type IN ('trigger', 'view') OR "
                   "(type = 'table' AND name NOT IN ('keys', 'vals'))",
                   foreign, rc))
        return Failed(db, rc);
    if (appId == 0 && version == 0 && objects == 0)
        return {StoreState::Empty, {}, SQLITE_OK};
    if (appId != kApplicationId)
        return {StoreState::Damaged, "it is not a registry store", SQLITE_OK};
    if (version != kSchemaVersion)
        return {StoreState::Damaged, "its layout version " + std::to_string(version) + " is unknown",
                SQLITE_OK};
    if (foreign != 0)
        return {StoreState::Damaged, "it holds tables or triggers that are not the registry's", SQLITE_OK};
    std::int64_t roots = 0;
    if (!ScalarInt(db, "SELECT count(*) FROM keys WHERE id = 1", roots, rc))
        return Failed(db, rc);
    if (roots != 1)
        return {StoreState::Damaged, "its root key is missing", SQLITE_OK};
    return {StoreState::Ready, {}, SQLITE_OK};
}

long SqliteRegistry::Impl::Initialize(Hive& hive) {
    return WriteTransaction(hive, [&]() -> long {
        std::int64_t appId = 0;
        int rc = SQLITE_OK;
        if (!ScalarInt(hive.db, "PRAGMA application_id", appId, rc))
            return CodeOf(rc);
        if (appId == kApplicationId)
            return ERROR_SUCCESS;
        if (sqlite3_exec(hive.db, kSchemaSql, nullptr, nullptr, nullptr) != SQLITE_OK)
            return CodeOf(sqlite3_extended_errcode(hive.db));
        auto seed = [&](const auto& paths) -> long {
            for (const char* path : paths) {
                std::int64_t id = 0;
                const long code = Walk(hive, kRootKeyId, *SplitSubKey(path), true, id);
                if (code != ERROR_SUCCESS)
                    return code;
            }
            return ERROR_SUCCESS;
        };
        long code = ERROR_SUCCESS;
        if (hive.root == HKEY_LOCAL_MACHINE)
            code = seed(kMachineSeed);
        else if (hive.root == HKEY_CURRENT_USER)
            code = seed(kUserSeed);
        if (code != ERROR_SUCCESS)
            return code;
        const std::string pragmas = "PRAGMA application_id=" + std::to_string(kApplicationId) +
                                    "; PRAGMA user_version=" + std::to_string(kSchemaVersion) + ";";
        if (sqlite3_exec(hive.db, pragmas.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
            return CodeOf(sqlite3_extended_errcode(hive.db));
        return ERROR_SUCCESS;
    });
}

SqliteRegistry::SqliteRegistry(RegistryStoreOptions options)
    : impl_(std::make_unique<Impl>(std::move(options))) {}

SqliteRegistry::~SqliteRegistry() = default;

std::string SqliteRegistry::HiveFileName(HKEY root) {
    if (!IsRoot(root))
        return {};
    return std::string(kHiveNames[HiveIndex(root)]) + ".sqlite";
}

void SqliteRegistry::Impl::CheckExistingLocked() {
    checkBeforeFirstUse = false;
    if (options.directory.empty())
        return;
    for (Hive& hive : hives) {
        std::error_code ec;
        if (!std::filesystem::exists(HivePath(hive), ec))
            continue;
        long code = ERROR_SUCCESS;
        GetHive(hive.root, code);
    }
}

void SqliteRegistry::CheckExistingHives() {
    std::lock_guard lock(impl_->mutex);
    impl_->CheckExistingLocked();
}

void SqliteRegistry::CheckExistingHivesBeforeFirstUse() {
    std::lock_guard lock(impl_->mutex);
    impl_->checkBeforeFirstUse = true;
}

void SqliteRegistry::SetHiveReadOnly(HKEY root, bool readOnly) {
    std::lock_guard lock(impl_->mutex);
    if (IsRoot(root))
        impl_->hives[HiveIndex(root)].markedReadOnly = readOnly;
}

} // namespace quenvary::platform
