// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/store/SqliteRegistry.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string_view>
#include <thread>
#include <unordered_map>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quenvary::platform {

namespace {

// Codes the store gives besides those every caller knows.
constexpr long ERROR_DISK_FULL = 112;
// What CodeOf gives for an SQLite result it has no closer code for, and what a hive gives when its
// folder or file cannot be opened.
constexpr long ERROR_REGISTRY_IO_FAILED = 1016;

// Access rights beyond the KEY_ ones of Types.h.
constexpr std::uint32_t KEY_CREATE_LINK = 0x0020;
constexpr std::uint32_t DELETE_RIGHT = 0x00010000;
constexpr std::uint32_t WRITE_DAC = 0x00040000;
constexpr std::uint32_t WRITE_OWNER = 0x00080000;
// Not among kWriteRights, so asking for it on a read-only hive succeeds and GrantedRights settles
// for KEY_READ.
constexpr std::uint32_t MAXIMUM_ALLOWED = 0x02000000;
constexpr std::uint32_t GENERIC_ALL = 0x10000000;
constexpr std::uint32_t GENERIC_WRITE = 0x40000000;
constexpr std::uint32_t GENERIC_READ = 0x80000000;
// Doubles as the mask in GrantedRights that drops the generic bits from a request.
constexpr std::uint32_t KEY_ALL_ACCESS = 0xF003F;

// Rights that change a key; a read-only hive refuses an open that asks for any of them.
constexpr std::uint32_t kWriteRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | DELETE_RIGHT |
                                       WRITE_DAC | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;

// Counted in bytes of the std::string, so a name with multi-byte characters reaches the limit with
// fewer characters.
constexpr std::size_t kMaxKeyNameLength = 255;
constexpr std::size_t kMaxValueNameLength = 16383;

// Bounds the attempts at BEGIN and, separately, those at COMMIT in WriteTransaction.
constexpr int kBusyRetries = 3;

// Marks a database as one of our hives ("QRGS"), and the layout of its tables.
constexpr int kApplicationId = 0x51524753;
// Check calls a file with another version damaged, and OpenOnDisk then moves it aside. Raising
// this number without converting old files first would start everyone with empty hives.
constexpr int kSchemaVersion = 1;

// The row kSchemaSql inserts for a hive's top key. Check spells the same 1 out in its SQL, so the
// two must change together.
constexpr std::int64_t kRootKeyId = 1;

// In the order of the root handles, because HiveIndex uses a handle's distance from
// HKEY_CLASSES_ROOT as the index: HKEY_LOCAL_MACHINE is 2. The names are also the file names, so a
// renamed entry would leave its old file unread.
constexpr std::array<const char*, 7> kHiveNames = {
    "HKEY_CLASSES_ROOT",     "HKEY_CURRENT_USER",   "HKEY_LOCAL_MACHINE", "HKEY_USERS",
    "HKEY_PERFORMANCE_DATA", "HKEY_CURRENT_CONFIG", "HKEY_DYN_DATA",
};

// The keys a fresh Windows installation has and the program writes under.
constexpr std::array<const char*, 6> kMachineSeed = {
    "SYSTEM\\ControlSet001\\Control\\Session Manager\\Memory Management",
    "SYSTEM\\ControlSet001\\Control\\FileSystem",
    "SYSTEM\\ControlSet001\\Services\\lanmanserver\\parameters",
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run",
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion",
    "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion",
};
// Initialize uses the result of SplitSubKey on these paths unchecked, so a path here must have no
// leading backslash and no empty name.
constexpr std::array<const char*, 3> kUserSeed = {
    "Control Panel\\Desktop",
    "Control Panel\\Desktop\\WindowMetrics",
    "Software\\Microsoft\\Windows\\CurrentVersion\\Run",
};

// The folded columns carry the uniqueness, so "Run" and "RUN" cannot both exist under one parent.
// The top key's parent is 0, an id no row has, which ends a climb through parents. A table added
// here must also be added to the list in Check, or the hive would be taken for damaged when it is
// next opened.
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

// Parameter 2 must already have gone through Fold, since the comparison is by exact bytes.
constexpr const char* kFindChildSql = "SELECT id FROM keys WHERE parent = ?1 AND folded = ?2";
constexpr const char* kAddChildSql = "INSERT INTO keys(parent, name, folded) VALUES(?1, ?2, ?3)";
constexpr const char* kKeyParentSql = "SELECT parent, folded FROM keys WHERE id = ?1";
constexpr const char* kQueryValueSql = "SELECT type, data FROM vals WHERE key = ?1 AND folded = ?2";
// Overwriting changes type and data but not the name, so setting "PATH" over an existing "Path"
// keeps the spelling "Path".
constexpr const char* kSetValueSql =
    "INSERT INTO vals(key, name, folded, type, data) VALUES(?1, ?2, ?3, ?4, ?5) "
    "ON CONFLICT(key, folded) DO UPDATE SET type = excluded.type, data = excluded.data";
constexpr const char* kDeleteValueSql = "DELETE FROM vals WHERE key = ?1 AND folded = ?2";
// A key and every key below it, and removing them with their values.
constexpr const char* kKeyTreeSql = "WITH RECURSIVE tree(id) AS (SELECT ?1 UNION ALL SELECT keys.id FROM "
                                    "keys JOIN tree ON keys.parent = tree.id) "
                                    "SELECT id FROM tree";
// Has to run before kDeleteTreeKeysSql: it finds the tree through the keys table, and once those
// rows are gone the values could no longer be reached.
constexpr const char* kDeleteTreeValuesSql = "WITH RECURSIVE tree(id) AS (SELECT ?1 UNION ALL SELECT keys.id "
                                             "FROM keys JOIN tree ON keys.parent = tree.id) "
                                             "DELETE FROM vals WHERE key IN tree";
constexpr const char* kDeleteTreeKeysSql = "WITH RECURSIVE tree(id) AS (SELECT ?1 UNION ALL SELECT keys.id "
                                           "FROM keys JOIN tree ON keys.parent = tree.id) "
                                           "DELETE FROM keys WHERE id IN tree";

// Names compare without regard to ASCII case; the stored name keeps its case.
std::string Fold(std::string_view name) {
    // Bytes outside A to Z stay as they are, so accented letters in different case make different
    // names.
    std::string folded(name);
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return folded;
}

// The calls take C strings: a name ends at its first NUL.
std::string_view CString(const std::string& text) {
    // "ab\0cd" gives "ab". The result points into text, which must outlive it.
    const std::size_t nul = text.find('\0');
    return nul == std::string::npos ? std::string_view(text) : std::string_view(text).substr(0, nul);
}

// Relies on the root handles being consecutive numbers.
bool IsRoot(HKEY key) {
    return key >= HKEY_CLASSES_ROOT && key <= HKEY_DYN_DATA;
}

// Only for a handle IsRoot accepts; another would index past the hives.
std::size_t HiveIndex(HKEY root) {
    return static_cast<std::size_t>(root - HKEY_CLASSES_ROOT);
}

// Sub-key path into its names. One trailing backslash is accepted; an empty path is the key
// itself; a leading backslash, an empty name inside the path or an over-long name is refused.
std::optional<std::vector<std::string>> SplitSubKey(std::string_view path) {
    // "A\B\" gives A and B, whereas "A\\B" and "A\\" are refused for the empty name that remains.
    std::vector<std::string> names;
    if (path.empty())
        return names;
    // Also catches a path that is a lone backslash, so the suffix removed below never leaves an
    // empty path.
    if (path.front() == '\\')
        return std::nullopt;
    if (path.back() == '\\')
        path.remove_suffix(1);
    std::size_t start = 0;
    while (true) {
        const std::size_t end = path.find('\\', start);
        const std::string_view name =
            path.substr(start, end == std::string_view::npos ? path.npos : end - start);
        if (name.empty() || name.size() > kMaxKeyNameLength)
            return std::nullopt;
        names.emplace_back(name);
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return names;
}

// Turns requested rights into the concrete KEY_ bits a handle keeps, so later checks need to test
// those bits alone. Generic rights are expanded to the sets they stand for.
std::uint32_t GrantedRights(std::uint32_t samDesired, bool readOnly) {
    std::uint32_t granted = samDesired & KEY_ALL_ACCESS;
    if (samDesired & GENERIC_READ)
        granted |= KEY_READ;
    if (samDesired & GENERIC_WRITE)
        granted |= KEY_WRITE;
    if (samDesired & GENERIC_ALL)
        granted |= KEY_ALL_ACCESS;
    // The one place where the hive's state counts: the most a read-only hive allows is KEY_READ.
    if (samDesired & MAXIMUM_ALLOWED)
        granted |= readOnly ? KEY_READ : KEY_ALL_ACCESS;
    return granted;
}

long CodeOf(int sqliteResult) {
    // An extended SQLite code keeps its primary code in the low byte: SQLITE_BUSY_SNAPSHOT is 517,
    // and 517 & 0xFF is 5, SQLITE_BUSY.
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

// SQLite and system messages may span lines; this keeps a diagnostic to one.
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
    // Fifteen characters and the NUL, well within the buffer.
    std::strftime(buffer, sizeof buffer, "%Y%m%d-%H%M%S", &local);
    return buffer;
}

// Moves path to a new name, never replacing a file that is already there. Returns the new
// name, or nothing when it could not be moved.
std::optional<std::string> MoveAside(const std::string& path, std::string& error) {
    // Two files damaged within the same second share this base; the loop then tries the suffixes
    // -2, -3 and so on up to -999.
    const std::string base = path + ".damaged-" + TimeStamp();
    for (int n = 1; n < 1000; ++n) {
        const std::string target = n == 1 ? base : base + "-" + std::to_string(n);
        // link() fails when the target exists, so an earlier damaged file is never replaced.
        if (::link(path.c_str(), target.c_str()) == 0) {
            // After link() the file has both names, and removing the old one completes the move.
            // If that fails the new name is taken away again, so the file stays where it was.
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
            // lstat rather than stat, so a dangling symbolic link also counts as a name in use.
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

// A prepared statement of a hive, reset and unbound when the borrower is done.
class Statement {
public:
    // Borrows a statement that its Hive owns and finalizes. It may be null when preparation
    // failed, so ok() has to be asked before binding or stepping.
    explicit Statement(sqlite3_stmt* stmt) : stmt_(stmt) {}
    ~Statement() {
        if (stmt_) {
            // Without the reset a SELECT stopped at its first row would stay active and keep its
            // read lock on the file.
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
        // A null pointer would bind NULL, which equals nothing in a WHERE clause and is refused by
        // the NOT NULL columns; the empty name must stay an empty string. SQLITE_TRANSIENT makes
        // SQLite copy the text, so callers may pass the temporary that Fold returns.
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

// What Check found, and so what OpenOnDisk does: Ready is used, Empty is laid out, Damaged is
// moved aside, and Unavailable is left untouched for a later try.
enum class StoreState { Ready, Empty, Damaged, Unavailable };

struct CheckResult {
    StoreState state;
    std::string reason;
    // Meaningful for Unavailable, where it separates a busy file from other failures and is turned
    // into the caller's code by CodeOf.
    int sqliteCode = SQLITE_OK;
};

// One root's database with its cached statements. A null db means not opened yet or failed, and
// GetHive then tries again on the next use.
struct Hive {
    HKEY root = 0;
    sqlite3* db = nullptr;
    int fileHandle = -1; // held open while the hive is used; see OpenOnDisk
    bool fileReadOnly = false;
    // Set by SetHiveReadOnly, apart from what the file's mode says; opening the hive leaves it
    // alone.
    bool markedReadOnly = false;
    // Limits the diagnostics to one message per outage; a successful opening clears it.
    bool unavailableReported = false;
    // Keyed by the address of the SQL text, not its content, so callers pass the named constants;
    // a string built at run time would miss the cache or leave a dangling key.
    std::map<const char*, sqlite3_stmt*> statements;

    bool ReadOnly() const { return fileReadOnly || markedReadOnly; }

    // Prepares on first use and lends the same statement afterwards. Two loans of one SQL text
    // must not overlap: they would share a cursor, and the first to end would reset the other.
    Statement Prepare(const char* sql) {
        auto found = statements.find(sql);
        if (found != statements.end())
            return Statement(found->second);
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK) {
            // Nothing is cached on failure, so the next call tries to prepare again.
            sqlite3_finalize(stmt);
            return Statement(nullptr);
        }
        statements.emplace(sql, stmt);
        return Statement(stmt);
    }

    void Close() {
        // Statements go first, since sqlite3_close_v2 keeps a connection alive for as long as one
        // of them is left.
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

// What a handle stands for. Rights are fixed when the key is opened, while keyId is a row id that
// stays valid because this process refuses to delete a key it has open.
struct OpenKey {
    HKEY root = 0;
    std::int64_t keyId = 0;
    std::uint32_t rights = 0;
};

} // namespace

// Holds the state behind the public calls. Those calls take the mutex and the methods here expect
// it to be held; it is not recursive, so a method here must not call back into a public one that
// locks.
struct SqliteRegistry::Impl {
    RegistryStoreOptions options;
    std::mutex mutex;
    std::array<Hive, kHiveNames.size()> hives;
    // Holds handles of opened keys; the root handles are recognised by IsRoot and are not entered
    // here.
    std::unordered_map<HKEY, OpenKey> handles;
    HKEY nextHandle = 1;

    // Gives the hives their roots and opens nothing.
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
    Hive* GetHive(HKEY root, long& code) {
        Hive& hive = hives[HiveIndex(root)];
        // code is left alone when the hive is already open, which is why callers start it at
        // ERROR_SUCCESS.
        if (hive.db)
            return &hive;
        // An empty directory keeps the hives in memory, for as long as the registry object lives.
        code = options.directory.empty() ? OpenInMemory(hive) : OpenOnDisk(hive);
        return hive.db ? &hive : nullptr;
    }

    long OpenInMemory(Hive& hive) {
        if (sqlite3_open_v2(":memory:", &hive.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
            SQLITE_OK) {
            hive.Close();
            return ERROR_NOT_ENOUGH_MEMORY;
        }
        // A hive in memory starts blank, so it is laid out and seeded directly, without the check
        // a file gets.
        const long code = Initialize(hive);
        if (code != ERROR_SUCCESS)
            hive.Close();
        return code;
    }

    void ReportUnavailable(Hive& hive, const std::string& what) {
        if (hive.unavailableReported)
            return;
        hive.unavailableReported = true;
        Diagnostics() << "quenvary: the registry store \"" << HivePath(hive)
                      << "\" cannot be used: " << OneLine(what) << "\n";
        Diagnostics().flush();
    }

    // Each round looks at the path afresh: a missing file is created, an existing one is locked,
    // checked and used, and a damaged one is moved aside so that the next round creates a new
    // store. Apart from ERROR_BUSY, failures are reported through the diagnostics as well as
    // returned.
    long OpenOnDisk(Hive& hive) {
        const std::string path = HivePath(hive);
        std::error_code ec;
        std::filesystem::create_directories(options.directory, ec);
        if (ec) {
            ReportUnavailable(hive, "its folder cannot be created (" + ec.message() + ")");
            return ERROR_REGISTRY_IO_FAILED;
        }
        // Another copy of the program may be moving a damaged file or creating a new one at the
        // same moment; a few rounds settle it.
        for (int attempt = 0; attempt < 4; ++attempt) {
            // Opened without O_CREAT, so that a missing file shows as ENOENT. SQLite opens the
            // file on its own; this descriptor serves for the lock and for telling whether the
            // path still leads to the same file.
            int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0 && errno == ENOENT) {
                const long code = CreateOnDisk(hive, path);
                // Busy can mean that another copy got in between, so the path is looked at again.
                if (code != ERROR_BUSY)
                    return code;
                continue;
            }
            // EACCES goes on to the end of the round, where the file is treated as unreadable and
            // moved aside.
            if (fd < 0 && errno != EACCES) {
                ReportUnavailable(hive, std::strerror(errno));
                return ERROR_REGISTRY_IO_FAILED;
            }
            if (fd >= 0) {
                // Only one copy checks (and perhaps moves) a given file at a time. flock is
                // separate from SQLite's own fcntl locks.
                LockForCheck(fd);
                // While this copy waited for the lock, the holder may have moved the file away.
                // The descriptor would then still lead to the moved file, and the path to a new
                // one or to nothing.
                struct stat byHandle {
                }, byName{};
                if (::fstat(fd, &byHandle) != 0 || ::stat(path.c_str(), &byName) != 0 ||
                    byHandle.st_ino != byName.st_ino || byHandle.st_dev != byName.st_dev) {
                    ::close(fd); // someone else replaced it meanwhile: look again
                    continue;
                }
                if (!S_ISREG(byHandle.st_mode)) {
                    ::close(fd);
                    ReportUnavailable(hive, "it is not a regular file");
                    return ERROR_REGISTRY_IO_FAILED;
                }
                // Tests and services run as root, where access(2) says yes to everything:
                // the mode bits are what mark a hive read-only.
                const bool writable = (byHandle.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0 &&
                                      ::access(path.c_str(), W_OK) == 0;
                CheckResult check = OpenExisting(hive, path, writable);
                // A zero-length file, or a database created but not laid out, for instance when
                // the program ended in between.
                if (check.state == StoreState::Empty) {
                    if (writable) {
                        const long code = Initialize(hive);
                        if (code == ERROR_SUCCESS) {
                            Ready(hive, fd, !writable);
                            return ERROR_SUCCESS;
                        }
                        hive.Close();
                        ::close(fd);
                        // A passing state, so it is returned without a diagnostic and the next
                        // call tries again.
                        if (code == ERROR_BUSY)
                            return code;
                        ReportUnavailable(hive, "a new store cannot be written");
                        return code;
                    }
                    // An empty file that cannot be written can never be laid out, so it takes the
                    // damaged path and makes room for a new store.
                    check = {StoreState::Damaged, "it is empty and read-only", SQLITE_OK};
                }
                if (check.state == StoreState::Ready) {
                    Ready(hive, fd, !writable);
                    return ERROR_SUCCESS;
                }
                // SQLite is closed before fd is. hive.fileHandle is still -1 here, since Ready has
                // not run, so this does not close fd.
                hive.Close();
                if (check.state == StoreState::Unavailable) {
                    ::close(fd);
                    // Another process holds the file: fail now, and open it at a later call.
                    if ((check.sqliteCode & 0xFF) == SQLITE_BUSY)
                        return ERROR_BUSY;
                    ReportUnavailable(hive, check.reason);
                    return CodeOf(check.sqliteCode);
                }
                const long moved = MoveDamaged(hive, path, check.reason);
                ::close(fd); // after the move, so no other copy checks the file meanwhile
                if (moved != ERROR_SUCCESS)
                    return moved;
                continue; // start a new store in its place
            }
            // A file we may not read (only where the mode bits really bind) is unreadable.
            const long moved = MoveDamaged(hive, path, "it cannot be read");
            // After a successful move the loop goes round and creates a new store.
            if (moved != ERROR_SUCCESS)
                return moved;
        }
        ReportUnavailable(hive, "it keeps changing under another copy of the program");
        return ERROR_BUSY;
    }

    // Returns without the lock when the time is up, or at once if flock fails for another reason,
    // such as a file system without it. With a wait of 50 ms there are five tries, at 0, 10, 20,
    // 30 and 40; with 0 there is none.
    void LockForCheck(int fd) const {
        // Bounded: a check takes milliseconds, and a stuck copy must not hang this one.
        for (int waited = 0; waited < BusyWaitMs(); waited += 10) {
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    // Ends the check and hands fd over to the hive, whose Close closes it from now on.
    void Ready(Hive& hive, int fd, bool readOnly) {
        ::flock(fd, LOCK_UN);
        hive.fileHandle = fd;
        hive.fileReadOnly = readOnly;
        hive.unavailableReported = false;
    }

    // Success means that the path is free for a new store. The hive must already be closed,
    // because the file is renamed under its path.
    long MoveDamaged(Hive& hive, const std::string& path, const std::string& reason) {
        std::string error;
        const std::optional<std::string> aside = MoveAside(path, error);
        if (!aside) {
            // Never overwrite it: the hive stays unusable until the file is dealt with.
            ReportUnavailable(hive,
                              "it is damaged (" + reason + ") and cannot be moved aside (" + error + ")");
            return ERROR_REGISTRY_CORRUPT;
        }
        // A journal left beside the damaged file belongs to it.
        const std::string journal = path + "-journal";
        // SQLite would take a journal left at this path for the new store's own and could roll old
        // pages into it. The journal is moved only if its target name is free.
        struct stat st {};
        if (::lstat(journal.c_str(), &st) == 0 && ::lstat((*aside + "-journal").c_str(), &st) != 0)
            ::rename(journal.c_str(), (*aside + "-journal").c_str());
        Diagnostics() << "quenvary: the registry store \"" << path << "\" is damaged (" << OneLine(reason)
                      << "); it was moved to \"" << *aside << "\" and a new store was started\n";
        Diagnostics().flush();
        return ERROR_SUCCESS;
    }

    // Creates the file and lays it out, or accepts it when another copy has just done so. No
    // separate descriptor is kept for a hive opened this way, so fileHandle stays -1.
    long CreateOnDisk(Hive& hive, const std::string& path) {
        // O_EXCL is not used: another copy may create it at the same time, and then both
        // initialise it in turn (Initialize does nothing the second time).
        if (sqlite3_open_v2(path.c_str(), &hive.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
            SQLITE_OK) {
            // After a failed open the handle is null only when memory ran out; otherwise it holds
            // the message, which must be read before Close.
            const std::string why = hive.db ? sqlite3_errmsg(hive.db) : "out of memory";
            hive.Close();
            ReportUnavailable(hive, why);
            return ERROR_REGISTRY_IO_FAILED;
        }
        // Comes before Check so that the check already waits out another copy's lock.
        Configure(hive);
        const CheckResult check = Check(hive);
        long code = ERROR_SUCCESS;
        if (check.state == StoreState::Empty)
            code = Initialize(hive);
        else if (check.state != StoreState::Ready)
            code = ERROR_BUSY; // changed under us: look at it again from the start
        if (code != ERROR_SUCCESS) {
            hive.Close();
            return code;
        }
        hive.fileReadOnly = false;
        hive.unavailableReported = false;
        return ERROR_SUCCESS;
    }

    // Opens without SQLITE_OPEN_CREATE, so a file that vanished meanwhile is not made anew. Except
    // for Ready, and for Empty on its way to Initialize, the caller has to close the hive.
    CheckResult OpenExisting(Hive& hive, const std::string& path, bool writable) {
        const int flags = writable ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY;
        const int rc = sqlite3_open_v2(path.c_str(), &hive.db, flags, nullptr);
        if (rc != SQLITE_OK) {
            const std::string why = hive.db ? sqlite3_errmsg(hive.db) : "out of memory";
            const int code = hive.db ? sqlite3_extended_errcode(hive.db) : SQLITE_NOMEM;
            if ((code & 0xFF) == SQLITE_NOTADB || (code & 0xFF) == SQLITE_CORRUPT)
                return {StoreState::Damaged, why, code};
            return {StoreState::Unavailable, why, code};
        }
        Configure(hive);
        return Check(hive);
    }

    // A negative option counts as no waiting.
    int BusyWaitMs() const { return std::max(0, options.busyWaitMs); }

    void Configure(Hive& hive) const {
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

    // Reads the first column of the first row. On failure out keeps its value and rc holds the
    // extended code, taken before the statement is finalized.
    static bool ScalarInt(sqlite3* db, const char* sql, std::int64_t& out, int& rc) {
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

    // Only these two codes speak of the file's content. Anything else, such as a lock or a read
    // error, may pass, so the file must not be moved for it. The message belongs to the latest
    // SQLite call, so nothing may run on db in between.
    static CheckResult Failed(sqlite3* db, int rc) {
        const int base = rc & 0xFF;
        if (base == SQLITE_NOTADB || base == SQLITE_CORRUPT)
            return {StoreState::Damaged, sqlite3_errmsg(db), rc};
        return {StoreState::Unavailable, sqlite3_errmsg(db), rc};
    }

    // Judges a file in order: whether it is sound, whether it is blank, whether it is one of our
    // hives in a known layout, and whether its top key is there. It changes nothing itself.
    static CheckResult Check(Hive& hive) {
        sqlite3* db = hive.db;
        sqlite3_stmt* stmt = nullptr;
        // quick_check gives a single row "ok" for a sound file and descriptions of faults
        // otherwise; the first row is enough to decide.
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
        // The last count sees SQLite's own tables too: ANALYZE would add sqlite_stat1 and
        // AUTOINCREMENT would add sqlite_sequence, and either would make a good hive look foreign.
        if (!ScalarInt(db, "PRAGMA application_id", appId, rc) ||
            !ScalarInt(db, "PRAGMA user_version", version, rc) ||
            !ScalarInt(db, "SELECT count(*) FROM sqlite_schema", objects, rc) ||
            !ScalarInt(db,
                       "SELECT count(*) FROM sqlite_schema WHERE type IN ('trigger', 'view') OR "
                       "(type = 'table' AND name NOT IN ('keys', 'vals'))",
                       foreign, rc))
            return Failed(db, rc);
        // Tested first, because a blank file would otherwise fail the application id test below
        // and be moved aside as damaged.
        if (appId == 0 && version == 0 && objects == 0)
            return {StoreState::Empty, {}, SQLITE_OK};
        if (appId != kApplicationId)
            return {StoreState::Damaged, "it is not a registry store", SQLITE_OK};
        if (version != kSchemaVersion)
            return {StoreState::Damaged, "its layout version " + std::to_string(version) + " is unknown",
                    SQLITE_OK};
        if (foreign != 0)
            return {StoreState::Damaged, "it holds tables or triggers that are not the registry's",
                    SQLITE_OK};
        std::int64_t roots = 0;
        if (!ScalarInt(db, "SELECT count(*) FROM keys WHERE id = 1", roots, rc))
            return Failed(db, rc);
        if (roots != 1)
            return {StoreState::Damaged, "its root key is missing", SQLITE_OK};
        return {StoreState::Ready, {}, SQLITE_OK};
    }

    // Lays out a new hive and seeds it, once: a second copy that gets here later finds the
    // work done.
    long Initialize(Hive& hive) {
        return WriteTransaction(hive, [&]() -> long {
            std::int64_t appId = 0;
            int rc = SQLITE_OK;
            if (!ScalarInt(hive.db, "PRAGMA application_id", appId, rc))
                return CodeOf(rc);
            // Asked again under the write lock, since another copy may have finished between this
            // copy's Check and its BEGIN.
            if (appId == kApplicationId)
                return ERROR_SUCCESS;
            if (sqlite3_exec(hive.db, kSchemaSql, nullptr, nullptr, nullptr) != SQLITE_OK)
                return CodeOf(sqlite3_extended_errcode(hive.db));
            auto seed = [&](const auto& paths) -> long {
                for (const char* path : paths) {
                    std::int64_t id = 0;
                    // Walk may write here because the enclosing transaction is already open.
                    const long code = Walk(hive, kRootKeyId, *SplitSubKey(path), true, id);
                    if (code != ERROR_SUCCESS)
                        return code;
                }
                return ERROR_SUCCESS;
            };
            long code = ERROR_SUCCESS;
            // The other hives start with just their top key.
            if (hive.root == HKEY_LOCAL_MACHINE)
                code = seed(kMachineSeed);
            else if (hive.root == HKEY_CURRENT_USER)
                code = seed(kUserSeed);
            if (code != ERROR_SUCCESS)
                return code;
            // These two numbers are part of the same transaction as tables and seeds, so a file
            // that carries the application id has been laid out in full.
            const std::string pragmas = "PRAGMA application_id=" + std::to_string(kApplicationId) +
                                        "; PRAGMA user_version=" + std::to_string(kSchemaVersion) + ";";
            if (sqlite3_exec(hive.db, pragmas.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
                return CodeOf(sqlite3_extended_errcode(hive.db));
            return ERROR_SUCCESS;
        });
    }

    // ---- transactions ---------------------------------------------------------------------

    // Runs work in one committed transaction. BEGIN IMMEDIATE takes the write lock first, so
    // two copies never deadlock upgrading a read; a busy store is waited for and retried while
    // the wait lasts, so one call waits about busyWaitMs in all, not that long per attempt.
    template <typename Work> long WriteTransaction(Hive& hive, Work&& work) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(BusyWaitMs());
        const auto timeLeft = [&] { return std::chrono::steady_clock::now() < deadline; };
        for (int attempt = 0; attempt < kBusyRetries; ++attempt) {
            int rc = sqlite3_exec(hive.db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
            // On a hive opened from disk SQLite has already waited out its own busy timeout here,
            // so the deadline has usually passed and the loop ends.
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
            // A COMMIT that meets a lock leaves the transaction open, so it can be tried again
            // without repeating the work.
            for (int commit = 0; commit < kBusyRetries; ++commit) {
                rc = sqlite3_exec(hive.db, "COMMIT", nullptr, nullptr, nullptr);
                if ((rc & 0xFF) != SQLITE_BUSY || !timeLeft())
                    break;
            }
            if (rc == SQLITE_OK)
                return ERROR_SUCCESS;
            // Read before ROLLBACK overwrites the error.
            const long failed = CodeOf(sqlite3_extended_errcode(hive.db));
            // SQLite rolls back by itself after some errors, such as a full disk; a second
            // ROLLBACK would then fail for want of a transaction.
            if (!sqlite3_get_autocommit(hive.db))
                sqlite3_exec(hive.db, "ROLLBACK", nullptr, nullptr, nullptr);
            return failed;
        }
        return ERROR_BUSY;
    }

    // ---- keys -----------------------------------------------------------------------------

    // SYSTEM\CurrentControlSet of the machine hive leads to SYSTEM\ControlSet001.
    std::string_view Linked(Hive& hive, std::int64_t parent, std::string_view name) {
        // Tested by name first, so that other names cost no query.
        if (hive.root != HKEY_LOCAL_MACHINE || Fold(name) != "currentcontrolset")
            return name;
        Statement stmt = hive.Prepare(kKeyParentSql);
        if (!stmt.ok())
            return name;
        // The parent is looked up by id, so the link also works from a handle opened on SYSTEM
        // itself. If the lookup fails the name is used as given.
        stmt.Bind(1, parent);
        if (stmt.Step() != SQLITE_ROW)
            return name;
        const unsigned char* folded = sqlite3_column_text(stmt.get(), 1);
        // Only a key named SYSTEM directly under the top key qualifies; a CurrentControlSet
        // elsewhere is an ordinary name.
        if (sqlite3_column_int64(stmt.get(), 0) == kRootKeyId && folded &&
            std::string_view(reinterpret_cast<const char*>(folded)) == "system")
            return "ControlSet001";
        return name;
    }

    // Follows names from a key; with create, adds those missing (inside a write transaction).
    long Walk(Hive& hive, std::int64_t from, const std::vector<std::string>& names, bool create,
              std::int64_t& id) {
        // With no names the answer is the starting key itself. After a failure id is the last key
        // reached and should not be used.
        id = from;
        for (const std::string& given : names) {
            const std::string_view name = Linked(hive, id, given);
            const std::string folded = Fold(name);
            {
                // The block resets this query before the insert below runs. The continue inside it
                // does so too, after the id has been read.
                Statement find = hive.Prepare(kFindChildSql);
                if (!find.ok())
                    return CodeOf(sqlite3_extended_errcode(hive.db));
                find.Bind(1, id);
                find.Bind(2, folded);
                const int rc = find.Step();
                if (rc == SQLITE_ROW) {
                    id = sqlite3_column_int64(find.get(), 0);
                    continue;
                }
                if (rc != SQLITE_DONE)
                    return CodeOf(sqlite3_extended_errcode(hive.db));
            }
            if (!create)
                return ERROR_FILE_NOT_FOUND;
            Statement add = hive.Prepare(kAddChildSql);
            if (!add.ok())
                return CodeOf(sqlite3_extended_errcode(hive.db));
            add.Bind(1, id);
            // The name after Linked is stored, with the caller's case, next to its folded form.
            add.Bind(2, name);
            add.Bind(3, folded);
            if (add.Step() != SQLITE_DONE)
                return CodeOf(sqlite3_extended_errcode(hive.db));
            // The new key is the parent for the next name, so a whole missing path is built in one
            // pass.
            id = sqlite3_last_insert_rowid(hive.db);
        }
        return ERROR_SUCCESS;
    }

    // The hive and key a handle stands for; a root stands for its hive's top key.
    long Resolve(HKEY key, Hive*& hive, OpenKey& open) {
        if (IsRoot(key)) {
            long code = ERROR_SUCCESS;
            hive = GetHive(key, code);
            if (!hive)
                return code;
            // A root needs no opening and carries the most its hive allows, worked out at each
            // call.
            open = {key, kRootKeyId, GrantedRights(MAXIMUM_ALLOWED, hive->ReadOnly())};
            return ERROR_SUCCESS;
        }
        const auto found = handles.find(key);
        if (found == handles.end())
            return ERROR_INVALID_HANDLE;
        open = found->second;
        long code = ERROR_SUCCESS;
        hive = GetHive(open.root, code);
        return hive ? ERROR_SUCCESS : code;
    }

    // As Resolve, for a change of the key's values: the handle must carry the right to set
    // values and the hive must be writable.
    long ResolveForChange(HKEY key, Hive*& hive, OpenKey& open) {
        const long code = Resolve(key, hive, open);
        if (code != ERROR_SUCCESS)
            return code;
        // The hive is asked again because SetHiveReadOnly may have been called after the handle
        // was opened with write rights.
        if (!(open.rights & KEY_SET_VALUE) || hive->ReadOnly())
            return ERROR_ACCESS_DENIED;
        return ERROR_SUCCESS;
    }

    HKEY NewHandle(const OpenKey& open) {
        // Skips 0, which OpenOrCreate uses for no key, numbers still in use, and the range from
        // HKEY_CLASSES_ROOT up; on reaching that range counting starts again at 1.
        while (nextHandle == 0 || IsRoot(nextHandle) || nextHandle >= HKEY_CLASSES_ROOT ||
               handles.count(nextHandle)) {
            nextHandle = nextHandle >= HKEY_CLASSES_ROOT ? 1 : nextHandle + 1;
        }
        const HKEY handle = nextHandle++;
        handles.emplace(handle, open);
        return handle;
    }

    long OpenOrCreate(HKEY parent, const std::string& subKey, std::uint32_t samDesired, bool create,
                      HKEY& result) {
        // Set before anything can fail, so that a caller never keeps an old handle after an error.
        result = 0;
        Hive* hive = nullptr;
        OpenKey from;
        long code = Resolve(parent, hive, from);
        if (code != ERROR_SUCCESS)
            return code;
        const auto names = SplitSubKey(CString(subKey));
        if (!names)
            return ERROR_INVALID_PARAMETER;
        // Comes before the walk, so a request for write rights on a read-only hive is refused
        // whether or not the key exists.
        if (hive->ReadOnly() && (samDesired & kWriteRights))
            return ERROR_ACCESS_DENIED;
        std::int64_t id = 0;
        // A plain read first: opening a key that exists takes no write lock, even through
        // RegCreateKeyEx.
        code = Walk(*hive, from.keyId, *names, false, id);
        if (code == ERROR_FILE_NOT_FOUND && create) {
            // Reached when the request named no write right, such as KEY_READ or MAXIMUM_ALLOWED,
            // but the key would have to be created.
            if (hive->ReadOnly())
                return ERROR_ACCESS_DENIED;
            // Walks again from the start under the write lock, because another copy may have added
            // part of the path since. The missing keys are added together or not at all.
            code = WriteTransaction(*hive, [&] { return Walk(*hive, from.keyId, *names, true, id); });
        }
        if (code != ERROR_SUCCESS)
            return code;
        result = NewHandle({from.root, id, GrantedRights(samDesired, hive->ReadOnly())});
        return ERROR_SUCCESS;
    }
};

// Opens no hive; that happens at the first call that needs one, or in CheckExistingHives.
SqliteRegistry::SqliteRegistry(RegistryStoreOptions options)
    : impl_(std::make_unique<Impl>(std::move(options))) {}

// Defined here, where Impl is a complete type, as unique_ptr needs; Impl's destructor closes the
// hives.
SqliteRegistry::~SqliteRegistry() = default;

// HKEY_LOCAL_MACHINE gives "HKEY_LOCAL_MACHINE.sqlite"; a handle that is not a root gives an empty
// name.
std::string SqliteRegistry::HiveFileName(HKEY root) {
    if (!IsRoot(root))
        return {};
    return std::string(kHiveNames[HiveIndex(root)]) + ".sqlite";
}

long SqliteRegistry::RegOpenKeyEx(HKEY root, const std::string& subKey, std::uint32_t samDesired,
                                  HKEY& result) {
    std::lock_guard lock(impl_->mutex);
    return impl_->OpenOrCreate(root, subKey, samDesired, false, result);
}

long SqliteRegistry::RegCreateKeyEx(HKEY root, const std::string& subKey, std::uint32_t /*options*/,
                                    std::uint32_t samDesired, HKEY& result) {
    // Every key of the store is kept; a volatile key is kept like any other.
    std::lock_guard lock(impl_->mutex);
    return impl_->OpenOrCreate(root, subKey, samDesired, true, result);
}

// With ten bytes stored and a capacity of 4 the answer is ERROR_MORE_DATA, size is 10, type is set
// and data stays empty, so the caller can ask again with room enough. When the value is missing,
// type and size are left as they were.
long SqliteRegistry::RegQueryValueEx(HKEY key, const std::string& valueName, std::uint32_t& type,
                                     std::vector<std::uint8_t>& data, std::uint32_t capacity,
                                     std::uint32_t& size) {
    std::lock_guard lock(impl_->mutex);
    data.clear();
    Hive* hive = nullptr;
    OpenKey open;
    long code = impl_->Resolve(key, hive, open);
    if (code != ERROR_SUCCESS)
        return code;
    if (!(open.rights & KEY_QUERY_VALUE))
        return ERROR_ACCESS_DENIED;
    Statement stmt = hive->Prepare(kQueryValueSql);
    if (!stmt.ok())
        return CodeOf(sqlite3_extended_errcode(hive->db));
    stmt.Bind(1, open.keyId);
    stmt.Bind(2, Fold(CString(valueName)));
    const int rc = stmt.Step();
    if (rc == SQLITE_DONE)
        return ERROR_FILE_NOT_FOUND;
    if (rc != SQLITE_ROW)
        return CodeOf(sqlite3_extended_errcode(hive->db));
    // The pointer is valid until stmt is reset, so the bytes are copied out before this method
    // returns. A zero-length blob comes back as a null pointer, hence the test before assign.
    const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt.get(), 1));
    const int length = sqlite3_column_bytes(stmt.get(), 1);
    const auto stored = static_cast<std::uint32_t>(length < 0 ? 0 : length);
    type = static_cast<std::uint32_t>(sqlite3_column_int64(stmt.get(), 0));
    size = stored;
    if (stored > capacity)
        return ERROR_MORE_DATA;
    if (bytes && stored > 0)
        data.assign(bytes, bytes + stored);
    return ERROR_SUCCESS;
}

long SqliteRegistry::RegSetValueEx(HKEY key, const std::string& valueName, std::uint32_t type,
                                   const std::vector<std::uint8_t>& data) {
    std::lock_guard lock(impl_->mutex);
    Hive* hive = nullptr;
    OpenKey open;
    long code = impl_->ResolveForChange(key, hive, open);
    if (code != ERROR_SUCCESS)
        return code;
    const std::string_view name = CString(valueName);
    if (name.size() > kMaxValueNameLength)
        return ERROR_INVALID_PARAMETER;
    // A single statement, yet run through WriteTransaction for its waiting and retries.
    return impl_->WriteTransaction(*hive, [&]() -> long {
        Statement stmt = hive->Prepare(kSetValueSql);
        if (!stmt.ok())
            return CodeOf(sqlite3_extended_errcode(hive->db));
        stmt.Bind(1, open.keyId);
        stmt.Bind(2, name);
        // The folded name decides whether a row is added or overwritten; the plain one is kept
        // only for a new row.
        stmt.Bind(3, Fold(name));
        stmt.Bind(4, static_cast<std::int64_t>(type));
        stmt.BindBlob(5, data);
        return stmt.Step() == SQLITE_DONE ? ERROR_SUCCESS : CodeOf(sqlite3_extended_errcode(hive->db));
    });
}

long SqliteRegistry::RegDeleteValue(HKEY key, const std::string& valueName) {
    std::lock_guard lock(impl_->mutex);
    Hive* hive = nullptr;
    OpenKey open;
    long code = impl_->ResolveForChange(key, hive, open);
    if (code != ERROR_SUCCESS)
        return code;
    // A DELETE that matches nothing succeeds in SQL. The flag carries that fact out of the
    // transaction, so that a missing value can be answered with ERROR_FILE_NOT_FOUND.
    bool deleted = false;
    code = impl_->WriteTransaction(*hive, [&]() -> long {
        Statement stmt = hive->Prepare(kDeleteValueSql);
        if (!stmt.ok())
            return CodeOf(sqlite3_extended_errcode(hive->db));
        stmt.Bind(1, open.keyId);
        stmt.Bind(2, Fold(CString(valueName)));
        if (stmt.Step() != SQLITE_DONE)
            return CodeOf(sqlite3_extended_errcode(hive->db));
        // Read straight after the DELETE, since it counts the rows of the latest change.
        deleted = sqlite3_changes(hive->db) > 0;
        return ERROR_SUCCESS;
    });
    if (code != ERROR_SUCCESS)
        return code;
    return deleted ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
}

long SqliteRegistry::RegCloseKey(HKEY key) {
    std::lock_guard lock(impl_->mutex);
    if (IsRoot(key))
        return ERROR_SUCCESS;
    // Closing a handle a second time finds no entry and gives ERROR_INVALID_HANDLE, unless
    // NewHandle has given the number out again.
    return impl_->handles.erase(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

// Opens the hives that already have a file, so that damage is found and reported now rather than
// at first use. It does nothing for a registry in memory.
void SqliteRegistry::CheckExistingHives() {
    if (impl_->options.directory.empty())
        return;
    std::lock_guard lock(impl_->mutex);
    for (Hive& hive : impl_->hives) {
        std::error_code ec;
        // Skips absent hives, because GetHive would create their files.
        if (!std::filesystem::exists(impl_->HivePath(hive), ec))
            continue;
        long code = ERROR_SUCCESS;
        // The code is dropped: a hive that fails to open stays closed, and the next call that
        // needs it tries again.
        impl_->GetHive(hive.root, code);
    }
}

long SqliteRegistry::DeleteKeyTree(HKEY root, const std::string& subKey) {
    std::lock_guard lock(impl_->mutex);
    if (!IsRoot(root))
        return ERROR_INVALID_HANDLE;
    const auto names = SplitSubKey(CString(subKey));
    if (!names)
        return ERROR_INVALID_PARAMETER;
    // An empty path is the root itself, which must stay, as Check demands its row.
    if (names->empty())
        return ERROR_ACCESS_DENIED;
    long code = ERROR_SUCCESS;
    Hive* hive = impl_->GetHive(root, code);
    if (!hive)
        return code;
    if (hive->ReadOnly())
        return ERROR_ACCESS_DENIED;
    std::int64_t top = 0;
    // The walk follows the CurrentControlSet link, so deleting SYSTEM\CurrentControlSet removes
    // ControlSet001.
    code = impl_->Walk(*hive, kRootKeyId, *names, false, top);
    if (code != ERROR_SUCCESS)
        return code;
    return impl_->WriteTransaction(*hive, [&]() -> long {
        // The ids are gathered in the transaction that deletes them, so another copy cannot add a
        // key below in between.
        std::vector<std::int64_t> tree;
        {
            Statement select = hive->Prepare(kKeyTreeSql);
            if (!select.ok())
                return CodeOf(sqlite3_extended_errcode(hive->db));
            select.Bind(1, top);
            int rc = SQLITE_ROW;
            while ((rc = select.Step()) == SQLITE_ROW)
                tree.push_back(sqlite3_column_int64(select.get(), 0));
            if (rc != SQLITE_DONE)
                return CodeOf(sqlite3_extended_errcode(hive->db));
        }
        // Row ids can be given out again after a delete, as the keys table has no AUTOINCREMENT; a
        // handle left open could then point to an unrelated key. Handles of another process are
        // not seen here.
        for (const auto& [handle, open] : impl_->handles)
            if (open.root == root && std::find(tree.begin(), tree.end(), open.keyId) != tree.end())
                return ERROR_ACCESS_DENIED;
        // Values before keys, because the first statement finds them through the keys.
        for (const char* sql : {kDeleteTreeValuesSql, kDeleteTreeKeysSql}) {
            Statement remove = hive->Prepare(sql);
            if (!remove.ok())
                return CodeOf(sqlite3_extended_errcode(hive->db));
            remove.Bind(1, top);
            if (remove.Step() != SQLITE_DONE)
                return CodeOf(sqlite3_extended_errcode(hive->db));
        }
        return ERROR_SUCCESS;
    });
}

// Works before the hive is opened too. Handles already given out keep their rights, but
// ResolveForChange checks the hive again.
void SqliteRegistry::SetHiveReadOnly(HKEY root, bool readOnly) {
    std::lock_guard lock(impl_->mutex);
    if (IsRoot(root))
        impl_->hives[HiveIndex(root)].markedReadOnly = readOnly;
}

// ---- listing, and batches applied whole ------------------------------------------------------

namespace {

// Each call counts from the start of the folded order, so adding or deleting a key during a
// listing shifts the later indexes.
constexpr const char* kEnumKeySql =
    "SELECT name FROM keys WHERE parent = ?1 ORDER BY folded LIMIT 1 OFFSET ?2";
constexpr const char* kEnumValueSql =
    "SELECT name, type, data FROM vals WHERE key = ?1 ORDER BY folded LIMIT 1 OFFSET ?2";

std::string ColumnText(sqlite3_stmt* stmt, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    const int length = sqlite3_column_bytes(stmt, column);
    // Uses the byte length rather than the first NUL, unlike CString.
    return text && length > 0 ? std::string(text, static_cast<std::size_t>(length)) : std::string();
}

// Opens no transaction of its own; ApplyChanges calls it inside one.
long SetValueRow(Hive& hive, std::int64_t keyId, std::string_view name, std::uint32_t type,
                 const std::vector<std::uint8_t>& data) {
    Statement stmt = hive.Prepare(kSetValueSql);
    if (!stmt.ok())
        return CodeOf(sqlite3_extended_errcode(hive.db));
    stmt.Bind(1, keyId);
    stmt.Bind(2, name);
    stmt.Bind(3, Fold(name));
    stmt.Bind(4, static_cast<std::int64_t>(type));
    stmt.BindBlob(5, data);
    return stmt.Step() == SQLITE_DONE ? ERROR_SUCCESS : CodeOf(sqlite3_extended_errcode(hive.db));
}

// Runs a statement that takes a key id and, if given, a folded name. Matching no row is success
// too, which suits a batch where a deletion may find nothing.
long RunOnKey(Hive& hive, const char* sql, std::int64_t keyId, std::optional<std::string_view> folded = {}) {
    Statement stmt = hive.Prepare(sql);
    if (!stmt.ok())
        return CodeOf(sqlite3_extended_errcode(hive.db));
    stmt.Bind(1, keyId);
    if (folded)
        stmt.Bind(2, *folded);
    return stmt.Step() == SQLITE_DONE ? ERROR_SUCCESS : CodeOf(sqlite3_extended_errcode(hive.db));
}

} // namespace

long SqliteRegistry::RegEnumKeyEx(HKEY key, std::uint32_t index, std::string& name) {
    std::lock_guard lock(impl_->mutex);
    name.clear();
    Hive* hive = nullptr;
    OpenKey open;
    const long code = impl_->Resolve(key, hive, open);
    if (code != ERROR_SUCCESS)
        return code;
    if (!(open.rights & KEY_ENUMERATE_SUB_KEYS))
        return ERROR_ACCESS_DENIED;
    Statement stmt = hive->Prepare(kEnumKeySql);
    if (!stmt.ok())
        return CodeOf(sqlite3_extended_errcode(hive->db));
    stmt.Bind(1, open.keyId);
    stmt.Bind(2, static_cast<std::int64_t>(index));
    const int rc = stmt.Step();
    // Callers count index up from 0 until this code ends the list.
    if (rc == SQLITE_DONE)
        return ERROR_NO_MORE_ITEMS;
    if (rc != SQLITE_ROW)
        return CodeOf(sqlite3_extended_errcode(hive->db));
    name = ColumnText(stmt.get(), 0);
    return ERROR_SUCCESS;
}

// Lists a key's values by folded name, so the value with the empty name, if there is one, comes
// first.
long SqliteRegistry::RegEnumValue(HKEY key, std::uint32_t index, std::string& name, std::uint32_t& type,
                                  std::vector<std::uint8_t>& data) {
    std::lock_guard lock(impl_->mutex);
    name.clear();
    data.clear();
    Hive* hive = nullptr;
    OpenKey open;
    const long code = impl_->Resolve(key, hive, open);
    if (code != ERROR_SUCCESS)
        return code;
    if (!(open.rights & KEY_QUERY_VALUE))
        return ERROR_ACCESS_DENIED;
    Statement stmt = hive->Prepare(kEnumValueSql);
    if (!stmt.ok())
        return CodeOf(sqlite3_extended_errcode(hive->db));
    stmt.Bind(1, open.keyId);
    stmt.Bind(2, static_cast<std::int64_t>(index));
    const int rc = stmt.Step();
    if (rc == SQLITE_DONE)
        return ERROR_NO_MORE_ITEMS;
    if (rc != SQLITE_ROW)
        return CodeOf(sqlite3_extended_errcode(hive->db));
    name = ColumnText(stmt.get(), 0);
    type = static_cast<std::uint32_t>(sqlite3_column_int64(stmt.get(), 1));
    const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt.get(), 2));
    const int length = sqlite3_column_bytes(stmt.get(), 2);
    if (bytes && length > 0)
        data.assign(bytes, bytes + length);
    return ERROR_SUCCESS;
}

long SqliteRegistry::ApplyChanges(const std::vector<RegistryChange>& changes, std::size_t& failedAt) {
    using Kind = RegistryChange::Kind;
    std::lock_guard lock(impl_->mutex);
    failedAt = 0;
    // Everything that can be refused without the store is refused before any hive is touched.
    std::vector<std::vector<std::string>> paths;
    // Distinct hives in the order the changes first name them; each gets one transaction below,
    // since a second BEGIN on the same database would fail.
    std::vector<Hive*> hives;
    paths.reserve(changes.size());
    for (std::size_t i = 0; i < changes.size(); ++i) {
        const RegistryChange& change = changes[i];
        // Set before the checks, so that an early return already points to the change at fault.
        failedAt = i;
        if (!IsRoot(change.root))
            return ERROR_INVALID_HANDLE;
        auto names = SplitSubKey(CString(change.subKey));
        if (!names || CString(change.valueName).size() > kMaxValueNameLength)
            return ERROR_INVALID_PARAMETER;
        if (change.kind == Kind::DeleteKeyTree && names->empty())
            return ERROR_ACCESS_DENIED;
        paths.push_back(std::move(*names));
        long code = ERROR_SUCCESS;
        Hive* hive = impl_->GetHive(change.root, code);
        if (!hive)
            return code;
        if (hive->ReadOnly())
            return ERROR_ACCESS_DENIED;
        if (std::find(hives.begin(), hives.end(), hive) == hives.end())
            hives.push_back(hive);
    }
    failedAt = changes.size(); // a busy hive or a failed commit is no change's fault

    const auto apply = [&](std::size_t i) -> long {
        const RegistryChange& change = changes[i];
        Hive& hive = impl_->hives[HiveIndex(change.root)];
        // Only these two kinds build the path; a deletion must not create the key it was meant to
        // remove.
        const bool create = change.kind == Kind::CreateKey || change.kind == Kind::SetValue;
        std::int64_t id = 0;
        // Runs inside the open transactions, so a change sees what the earlier ones in the list
        // did: a key created by one can take a value from the next.
        long code = impl_->Walk(hive, kRootKeyId, paths[i], create, id);
        if (code == ERROR_FILE_NOT_FOUND && !create)
            return ERROR_SUCCESS; // nothing there to delete
        if (code != ERROR_SUCCESS)
            return code;
        switch (change.kind) {
        case Kind::CreateKey:
            return ERROR_SUCCESS;
        case Kind::SetValue:
            return SetValueRow(hive, id, CString(change.valueName), change.type, change.data);
        case Kind::DeleteValue:
            // The temporary from Fold lives until the call returns, so the view passed on stays
            // valid.
            return RunOnKey(hive, kDeleteValueSql, id, Fold(CString(change.valueName)));
        case Kind::DeleteKeyTree:
            // As DeleteKeyTree: no handle is left on a key that is gone.
            for (const auto& [handle, open] : impl_->handles) {
                if (open.root != change.root)
                    continue;
                // Climbs from the open key through its parents until it meets the key to be
                // deleted or the top key. With keys 1, 5 below it and 9 below that, a handle on 9
                // goes 9, 5 and blocks the deletion of 5.
                std::int64_t at = open.keyId;
                // The depth bound ends the climb even if the parents in a file form a circle.
                for (int depth = 0; at > kRootKeyId && at != id && depth < 1 << 16; ++depth) {
                    Statement parent = hive.Prepare(kKeyParentSql);
                    if (!parent.ok())
                        return CodeOf(sqlite3_extended_errcode(hive.db));
                    parent.Bind(1, at);
                    // A key without a row gives 0, which ends the loop and matches no id.
                    at = parent.Step() == SQLITE_ROW ? sqlite3_column_int64(parent.get(), 0) : 0;
                }
                if (at == id)
                    return ERROR_ACCESS_DENIED;
            }
            code = RunOnKey(hive, kDeleteTreeValuesSql, id);
            return code == ERROR_SUCCESS ? RunOnKey(hive, kDeleteTreeKeysSql, id) : code;
        }
        return ERROR_INVALID_PARAMETER;
    };
    // Each hive's transaction is begun inside the one before; the changes are applied in the
    // innermost, so a failure anywhere rolls back every hive.
    const auto nest = [&](const auto& self, std::size_t level) -> long {
        // For two hives the order is BEGIN on the first, BEGIN on the second, then the changes in
        // list order. An empty list comes straight here and succeeds.
        if (level == hives.size()) {
            for (std::size_t i = 0; i < changes.size(); ++i) {
                const long code = apply(i);
                if (code != ERROR_SUCCESS) {
                    // Replaces the count set above, so the caller can tell a change that failed
                    // from a hive that was busy.
                    failedAt = i;
                    return code;
                }
            }
            return ERROR_SUCCESS;
        }
        // The lambda receives itself as self because it cannot name itself. An error code from the
        // inner level makes this level roll back as well.
        return impl_->WriteTransaction(*hives[level], [&] { return self(self, level + 1); });
    };
    return nest(nest, 0);
}

} // namespace quenvary::platform
