// SPDX-License-Identifier: GPL-3.0-or-later
// The registry store on disk: files, persistence, read-only files and damaged files.
#include "platform/store/SqliteRegistry.h"

#include "platform/store/RunHistory.h"
#include "platform/store/StoreTestSupport.h"
#include "support/OrdinaryUser.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include <sys/stat.h>

namespace quenvary::platform {
namespace {

namespace fs = std::filesystem;
using quenvary::testing::Bytes;
using quenvary::testing::RawQuery;
using quenvary::testing::ReadFileBytes;
using quenvary::testing::TempDir;
using quenvary::testing::WriteFileBytes;
using ::testing::HasSubstr;

// Runs the SQLite registry store against real files in temporary folders. A typical test lets one
// store create or meet a hive file, ends that store by closing its scope, and then looks at the
// result through another store, raw SQL or a byte comparison. SetString and GetString open, use
// and close their own key, so no handle carries over from one step to the next. What the store has
// to tell goes to a string stream, and the tests hold it to an exact number of lines, often none.
long SetString(SqliteRegistry& store, HKEY root, const std::string& path, const std::string& name,
               const std::string& text) {
    HKEY key = 0;
    long rc = store.RegCreateKeyEx(root, path, REG_OPTION_NON_VOLATILE, KEY_WRITE, key);
    if (rc != ERROR_SUCCESS)
        return rc;
    // The code of the write is what the caller gets; the close below does not replace it, so a
    // refused write stays visible.
    rc = store.RegSetValueEx(key, name, REG_SZ, Bytes(text));
    store.RegCloseKey(key);
    return rc;
}

// The stored text, or "<code N>".
std::string GetString(SqliteRegistry& store, HKEY root, const std::string& path, const std::string& name) {
    HKEY key = 0;
    long rc = store.RegOpenKeyEx(root, path, KEY_READ, key);
    // A missing key ends here and a missing value at the second check, yet both give "<code 2>",
    // since ERROR_FILE_NOT_FOUND is 2. The tests compare with that text and cannot tell the two
    // apart.
    if (rc != ERROR_SUCCESS)
        return "<code " + std::to_string(rc) + ">";
    std::uint32_t type = 0, size = 0;
    std::vector<std::uint8_t> data;
    // The buffer limit is 65536 bytes; a longer value would come back as a code, not as cut text.
    // The type is read but not looked at.
    rc = store.RegQueryValueEx(key, name, type, data, 1 << 16, size);
    store.RegCloseKey(key);
    if (rc != ERROR_SUCCESS)
        return "<code " + std::to_string(rc) + ">";
    return std::string(data.begin(), data.end());
}

// Finds the files a store set aside for one hive. Calling rfind with position 0 can match only at
// the start of the name, so this is a prefix test: "H.sqlite.damaged-1" counts for "H.sqlite",
// while "H.sqlite" itself does not.
std::vector<fs::path> DamagedCopies(const fs::path& dir, const std::string& hiveFile) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().filename().string().rfind(hiveFile + ".damaged-", 0) == 0)
            found.push_back(entry.path());
    // The order of a directory walk is unspecified; sorting makes the result repeatable.
    std::sort(found.begin(), found.end());
    return found;
}

// Splits at line ends so that tests can count messages. "a\nb\n" gives two entries, because
// getline adds no empty one after the last line end, and empty text gives none.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// GoogleTest builds a new fixture for each test, so every test starts with its own folder and an
// empty stream. Stores made in a test body are destroyed before these members, so the stream
// pointer they hold stays valid.
class DiskStoreTest : public ::testing::Test {
protected:
    TempDir temp;
    std::ostringstream diagnostics;
    fs::path Hive(HKEY root) const { return temp.path() / SqliteRegistry::HiveFileName(root); }
    // Stores made from these options in one test share the folder and the stream, so their
    // messages add up.
    RegistryStoreOptions Options() { return {temp.str(), &diagnostics}; }
};

TEST_F(DiskStoreTest, WritesOutliveTheStoreAndAreSharedBetweenCopies) {
    // Neither "deep" nor the two folders below it exist yet, so the store has to make the whole
    // chain.
    const std::string folder = (temp.path() / "deep" / "er" / "registry").string();
    {
        SqliteRegistry store({folder, &diagnostics});
        ASSERT_EQ(SetString(store, HKEY_LOCAL_MACHINE, "software\\voskar\\quenvary\\ramopt", "trigg", "40"),
                  ERROR_SUCCESS);
    }
    // Only the hive that was used has a file.
    EXPECT_TRUE(fs::exists(fs::path(folder) / "HKEY_LOCAL_MACHINE.sqlite"));
    EXPECT_FALSE(fs::exists(fs::path(folder) / "HKEY_CURRENT_USER.sqlite"));

    SqliteRegistry first({folder, &diagnostics});
    SqliteRegistry second({folder, &diagnostics});
    // The value was written in lower case and is read in mixed case, from a file made by a store
    // that is already gone.
    EXPECT_EQ(GetString(first, HKEY_LOCAL_MACHINE, "SOFTWARE\\Voskar\\Quenvary\\RamOpt", "Trigg"), "40");
    // A write by one copy is read by the other at once: nothing is cached.
    ASSERT_EQ(SetString(second, HKEY_LOCAL_MACHINE, "software\\voskar\\quenvary\\ramopt", "trigg", "60"),
              ERROR_SUCCESS);
    EXPECT_EQ(GetString(first, HKEY_LOCAL_MACHINE, "software\\voskar\\quenvary\\ramopt", "trigg"), "60");
    EXPECT_TRUE(diagnostics.str().empty()) << diagnostics.str();
}

TEST_F(DiskStoreTest, NamesKeepTheCaseTheyWereCreatedWith) {
    {
        // Three writes name the same key or value in different letter case. The first spelling has
        // to stay in the file, even though the last write changes the value from 1 to 2.
        SqliteRegistry store(Options());
        ASSERT_EQ(SetString(store, HKEY_LOCAL_MACHINE, "Software\\Voskar", "Trigg", "1"), ERROR_SUCCESS);
        ASSERT_EQ(SetString(store, HKEY_LOCAL_MACHINE, "SOFTWARE\\VOSKAR\\Quenvary", "x", "1"),
                  ERROR_SUCCESS);
        ASSERT_EQ(SetString(store, HKEY_LOCAL_MACHINE, "software\\voskar", "TRIGG", "2"), ERROR_SUCCESS);
    }
    // The raw query sees the stored spelling directly. Expecting exactly one row also shows that
    // the other spellings did not add a second entry.
    EXPECT_THAT(RawQuery(Hive(HKEY_LOCAL_MACHINE), "SELECT name FROM keys WHERE folded = 'voskar'"),
                ::testing::ElementsAre("Voskar"));
    EXPECT_THAT(RawQuery(Hive(HKEY_LOCAL_MACHINE), "SELECT name FROM vals WHERE folded = 'trigg'"),
                ::testing::ElementsAre("Trigg"));
}

TEST_F(DiskStoreTest, SeedingHappensOnlyWhenTheHiveIsCreated) {
    const std::string run = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
    {
        SqliteRegistry store(Options());
        HKEY key = 0;
        // Nothing in this test wrote the key, so finding it proves that the first use of the hive
        // filled it with standard keys.
        ASSERT_EQ(store.RegOpenKeyEx(HKEY_LOCAL_MACHINE, run, KEY_READ, key), ERROR_SUCCESS);
        store.RegCloseKey(key);
    }
    // A key removed later (by another tool) is not brought back on the next start.
    RawQuery(Hive(HKEY_LOCAL_MACHINE), "DELETE FROM keys WHERE folded = 'run'");
    SqliteRegistry store(Options());
    HKEY key = 0;
    // The file exists by now, so this start must not seed. If seeding ran on each start, the open
    // would succeed.
    EXPECT_EQ(store.RegOpenKeyEx(HKEY_LOCAL_MACHINE, run, KEY_READ, key), ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(diagnostics.str().empty()) << diagnostics.str();
}

TEST_F(DiskStoreTest, HiveFileWithoutWritePermissionIsReadOnly) {
    {
        SqliteRegistry store(Options());
        ASSERT_EQ(SetString(store, HKEY_LOCAL_MACHINE, "SOFTWARE\\Locked", "v", "kept"), ERROR_SUCCESS);
    }
    const fs::path file = Hive(HKEY_LOCAL_MACHINE);
    // Mode bits do not hold back the superuser, so under root this test can pass only if the store
    // looks at the bits itself instead of waiting for a write to fail.
    ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
    const std::vector<std::uint8_t> before = ReadFileBytes(file);

    SqliteRegistry store(Options());
    // The refusal comes when the key is opened, before any value is touched, so a caller learns at
    // once that it cannot write.
    for (std::uint32_t sam : {0x2003Fu, KEY_WRITE, KEY_SET_VALUE, KEY_CREATE_SUB_KEY}) {
        HKEY key = 0;
        EXPECT_EQ(store.RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Locked", sam, key), ERROR_ACCESS_DENIED)
            << std::hex << sam;
    }
    EXPECT_EQ(SetString(store, HKEY_LOCAL_MACHINE, "SOFTWARE\\Other", "v", "x"), ERROR_ACCESS_DENIED);
    // A root constant works as a handle without being opened, so no earlier check on opening can
    // catch this write; the call itself has to refuse it.
    EXPECT_EQ(store.RegSetValueEx(HKEY_LOCAL_MACHINE, "v", REG_SZ, Bytes("x")), ERROR_ACCESS_DENIED);
    EXPECT_EQ(GetString(store, HKEY_LOCAL_MACHINE, "SOFTWARE\\Locked", "v"), "kept");
    HKEY key = 0;
    EXPECT_EQ(store.RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Locked", KEY_QUERY_VALUE, key),
              ERROR_SUCCESS);
    store.RegCloseKey(key);

    // The file is kept as it was, and other hives stay writable.
    EXPECT_EQ(ReadFileBytes(file), before);
    // A file that cannot be written must not be mistaken for a damaged one and moved away.
    EXPECT_TRUE(DamagedCopies(temp.path(), "HKEY_LOCAL_MACHINE.sqlite").empty());
    EXPECT_EQ(SetString(store, HKEY_CURRENT_USER, "Software\\Free", "v", "x"), ERROR_SUCCESS);
    EXPECT_TRUE(diagnostics.str().empty()) << diagnostics.str();
}

// A valid hive file with a few values, to damage in various ways.
std::vector<std::uint8_t> MakeHiveFile(const fs::path& dir) {
    {
        SqliteRegistry store({dir.string(), nullptr});
        // The 200 values are spread over the seven keys K0 to K6, with 100 letters each. For i = 1
        // this gives K1, "v1" and a hundred times "b"; the damage test later looks for exactly
        // that value. The volume makes the file span several pages.
        for (int i = 0; i < 200; ++i)
            SetString(store, HKEY_LOCAL_MACHINE, "SOFTWARE\\Old\\K" + std::to_string(i % 7),
                      "v" + std::to_string(i), std::string(100, 'a' + i % 26));
    }
    return ReadFileBytes(dir / "HKEY_LOCAL_MACHINE.sqlite");
}

TEST_F(DiskStoreTest, DamagedHiveIsMovedAsideAndANewOneStarted) {
    TempDir source;
    const std::vector<std::uint8_t> valid = MakeHiveFile(source.path());
    // The cases below cut at byte 5096 and overwrite bytes 4096 to 8191, so a shorter file would
    // put those iterators out of range.
    ASSERT_GT(valid.size(), 8192u);

    std::vector<std::uint8_t> garbage(5000);
    // A fixed formula gives scrambled bytes that are the same on each run, so a failure can be
    // repeated. The first two bytes are 0 and 187, which already differs from the text that opens
    // an SQLite file.
    for (std::size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 13);
    // The first 4096 bytes, with the file header, stay intact. The file still looks like a
    // database at its start, and the damage shows only to a check that reads further.
    std::vector<std::uint8_t> badPage = valid;
    std::fill(badPage.begin() + 4096, badPage.begin() + 8192, 0x5A); // a b-tree page overwritten
    // This one is a sound database that merely has other tables. SQLite finds nothing wrong with
    // it, so the store has to notice that the content is not a hive.
    std::vector<std::uint8_t> foreignDb;
    {
        TempDir other;
        const fs::path file = other.path() / "other.db";
        RawQuery(file, "CREATE TABLE songs(title TEXT)");
        foreignDb = ReadFileBytes(file);
    }
    ASSERT_FALSE(foreignDb.empty());

    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    // The header of an SQLite file is 100 bytes long, so "header only" keeps a correct beginning
    // and loses every page's content.
    const std::vector<Case> cases = {
        {"garbage bytes", garbage},
        {"truncated at half", {valid.begin(), valid.begin() + valid.size() / 2}},
        {"truncated inside a page", {valid.begin(), valid.begin() + 4096 + 1000}},
        {"header only", {valid.begin(), valid.begin() + 100}},
        {"overwritten page", badPage},
        {"another program's database", foreignDb},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own folder and stream, so the counts of one copy and one line below
        // belong to that case alone.
        TempDir dir;
        const fs::path file = dir.path() / "HKEY_LOCAL_MACHINE.sqlite";
        WriteFileBytes(file, c.bytes);
        std::ostringstream said;
        {
            SqliteRegistry store({dir.str(), &said});
            // The new hive is seeded and takes writes.
            HKEY key = 0;
            EXPECT_EQ(store.RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\FileSystem",
                                         KEY_READ, key),
                      ERROR_SUCCESS);
            store.RegCloseKey(key);
            // The old value is gone from the new hive even where much of the file was still
            // readable: the store starts afresh and does not salvage.
            EXPECT_EQ(GetString(store, HKEY_LOCAL_MACHINE, "SOFTWARE\\Old\\K1", "v1"), "<code 2>");
            EXPECT_EQ(SetString(store, HKEY_LOCAL_MACHINE, "SOFTWARE\\New", "v", "fresh"), ERROR_SUCCESS);
        }
        const auto copies = DamagedCopies(dir.path(), "HKEY_LOCAL_MACHINE.sqlite");
        ASSERT_EQ(copies.size(), 1u);
        // The copy has to match byte for byte, so whatever could still be recovered from the
        // damaged file is kept.
        EXPECT_EQ(ReadFileBytes(copies[0]), c.bytes);
        const auto lines = Lines(said.str());
        // Several calls reached the store, but the damage is reported once, in a line that names
        // both the hive and its copy.
        ASSERT_EQ(lines.size(), 1u) << said.str();
        EXPECT_THAT(lines[0], HasSubstr(file.string()));
        EXPECT_THAT(lines[0], HasSubstr(copies[0].string()));
        EXPECT_THAT(lines[0], HasSubstr("damaged"));
        EXPECT_THAT(RawQuery(file, "PRAGMA integrity_check"), ::testing::ElementsAre("ok"));
        // A further store has to accept the replacement file as a proper hive and find what was
        // written to it.
        SqliteRegistry again({dir.str(), &said});
        EXPECT_EQ(GetString(again, HKEY_LOCAL_MACHINE, "SOFTWARE\\New", "v"), "fresh");
    }
}

TEST_F(DiskStoreTest, AnEarlierDamagedCopyIsNeverOverwritten) {
    const fs::path file = Hive(HKEY_CURRENT_USER);
    // Neither content is a database, and the different letters let the final comparison tell the
    // two copies apart.
    const std::vector<std::uint8_t> first = Bytes(std::string(3000, 'x'));
    const std::vector<std::uint8_t> second = Bytes(std::string(3000, 'y'));
    // Both within the same second, so both want the same name.
    WriteFileBytes(file, first);
    {
        SqliteRegistry store(Options());
        EXPECT_EQ(SetString(store, HKEY_CURRENT_USER, "Software", "v", "1"), ERROR_SUCCESS);
    }
    // This replaces the good hive that the first store has just made, so the second store meets
    // damage again under the same file name.
    WriteFileBytes(file, second);
    {
        SqliteRegistry store(Options());
        EXPECT_EQ(SetString(store, HKEY_CURRENT_USER, "Software", "v", "2"), ERROR_SUCCESS);
    }
    const auto copies = DamagedCopies(temp.path(), "HKEY_CURRENT_USER.sqlite");
    ASSERT_EQ(copies.size(), 2u);
    std::vector<std::vector<std::uint8_t>> kept = {ReadFileBytes(copies[0]), ReadFileBytes(copies[1])};
    // Which copy sorts first depends on the names the store chose, so the contents are compared
    // without regard to order.
    EXPECT_THAT(kept, ::testing::UnorderedElementsAre(first, second));
    EXPECT_EQ(Lines(diagnostics.str()).size(), 2u);
}

// The check of the hive files already there runs when asked, or else before the first call
// that needs a hive, whichever hive that is: a damaged file is then reported and set aside
// before anything is read or written, and not before.
TEST_F(DiskStoreTest, ExistingHivesAreCheckedAtOnceOrBeforeTheFirstUse) {
    for (const bool atOnce : {true, false}) {
        SCOPED_TRACE(atOnce ? "at once" : "before the first use");
        TempDir dir;
        // The damaged file belongs to the current user's hive, while the first read below goes to
        // the local machine's. It is therefore found only if the check covers hives other than the
        // one asked for.
        const fs::path damaged = dir.path() / SqliteRegistry::HiveFileName(HKEY_CURRENT_USER);
        WriteFileBytes(damaged, Bytes(std::string(3000, 'x')));
        std::ostringstream said;
        SqliteRegistry store({dir.str(), &said});
        if (atOnce)
            store.CheckExistingHives();
        else
            store.CheckExistingHivesBeforeFirstUse();
        // A request for the later check must leave the disk and the stream as they are: one copy
        // and one line at once, or none of either yet.
        EXPECT_EQ(DamagedCopies(dir.path(), damaged.filename().string()).size(), atOnce ? 1u : 0u);
        EXPECT_EQ(Lines(said.str()).size(), atOnce ? 1u : 0u) << said.str();

        // In the deferred round this read sets off the check. In the other round the check is
        // done, and the counts must stay at one.
        EXPECT_EQ(GetString(store, HKEY_LOCAL_MACHINE, "SOFTWARE\\Nothing", "v"), "<code 2>");
        EXPECT_EQ(DamagedCopies(dir.path(), damaged.filename().string()).size(), 1u);
        const auto lines = Lines(said.str());
        ASSERT_EQ(lines.size(), 1u) << said.str();
        EXPECT_THAT(lines[0], HasSubstr(damaged.string()));
        // The hive checked is ready for use; nothing is checked twice.
        EXPECT_EQ(SetString(store, HKEY_CURRENT_USER, "Software", "v", "1"), ERROR_SUCCESS);
        EXPECT_EQ(Lines(said.str()).size(), 1u);
    }
}

TEST_F(DiskStoreTest, EmptyFileBecomesANewHive) {
    // An empty file holds nothing to lose: it is laid out in place, with nothing to report.
    WriteFileBytes(Hive(HKEY_LOCAL_MACHINE), {});
    // SQLite takes a file of length zero for an empty database. It lacks the hive's tables just as
    // a foreign database does, yet it has to be treated as new and not as damaged.
    SqliteRegistry store(Options());
    EXPECT_EQ(
        SetString(store, HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", "q", "x"),
        ERROR_SUCCESS);
    EXPECT_TRUE(DamagedCopies(temp.path(), "HKEY_LOCAL_MACHINE.sqlite").empty());
    EXPECT_TRUE(diagnostics.str().empty()) << diagnostics.str();
}

TEST_F(DiskStoreTest, FolderThatCannotBeMadeIsReportedNotFatal) {
    // A file stands where the folder should be.
    const fs::path blocked = temp.path() / "blocked";
    WriteFileBytes(blocked, Bytes("not a folder"));
    // The path leads through a regular file, so making the folder fails even for the superuser.
    // The constructor still returns, and the trouble shows in the results of the calls.
    SqliteRegistry store({(blocked / "registry").string(), &diagnostics});
    HKEY key = 0;
    EXPECT_NE(store.RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE", KEY_READ, key), ERROR_SUCCESS);
    EXPECT_NE(SetString(store, HKEY_LOCAL_MACHINE, "SOFTWARE", "v", "x"), ERROR_SUCCESS);
    EXPECT_EQ(Lines(diagnostics.str()).size(), 1u) << diagnostics.str(); // said once, not on every call
    EXPECT_THAT(diagnostics.str(), HasSubstr("HKEY_LOCAL_MACHINE.sqlite"));
    EXPECT_EQ(ReadFileBytes(blocked), Bytes("not a folder"));
}

// A link in a store file's place, made by whoever could write the folder, leads nowhere: not to a
// file it names, which would then be written, nor to one it would make.
TEST_F(DiskStoreTest, ALinkInAStoreFilesPlaceIsNeverFollowed) {
    TempDir elsewhere; // stands for /etc
    const fs::path valid = elsewhere.path() / "valid";
    fs::create_directory(valid);
    const std::vector<std::uint8_t> validBytes = MakeHiveFile(valid);
    // The three targets fail in different ways if followed: the first would be created, the second
    // would be written to, and the third is no file at all.
    const struct {
        const char* what;
        fs::path target;
    } cases[] = {
        {"a dangling link", elsewhere.path() / "nologin"},
        {"a link to a hive", valid / "HKEY_LOCAL_MACHINE.sqlite"},
        {"a link to a folder", valid},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir folder;
        std::ostringstream said;
        // The hive and the run history each find a link to the same target, so both stores are
        // tested against it.
        fs::create_symlink(c.target, folder.path() / "HKEY_LOCAL_MACHINE.sqlite");
        fs::create_symlink(c.target, folder.path() / SqliteRunHistory::kFileName);
        {
            SqliteRegistry store({folder.str(), &said});
            // In the case of the linked hive this key exists in the target, so following the link
            // would let the write succeed and change the bytes compared below.
            EXPECT_NE(SetString(store, HKEY_LOCAL_MACHINE, "SOFTWARE\\Old\\K1", "v", "x"), ERROR_SUCCESS);
            SqliteRunHistory history(folder.str());
            RunRecord run;
            run.trigger = "button";
            // Append gives 0 when nothing was recorded. The history has no stream here, so the
            // reason is fetched from LastFailure.
            EXPECT_EQ(history.Append(run), 0);
            EXPECT_THAT(history.LastFailure(), HasSubstr("symbolic link"));
        }
        EXPECT_THAT(said.str(), HasSubstr("symbolic link"));
        EXPECT_FALSE(fs::exists(elsewhere.path() / "nologin"));
        EXPECT_EQ(ReadFileBytes(valid / "HKEY_LOCAL_MACHINE.sqlite"), validBytes);
        // The link is refused but left where it was, neither removed nor replaced by a new hive.
        EXPECT_TRUE(fs::is_symlink(folder.path() / "HKEY_LOCAL_MACHINE.sqlite"));
    }
}

// SQLite opens a hive's journal beside it without following a link (3.40 refuses one): a write
// that meets a link there fails and writes nothing through it.
TEST_F(DiskStoreTest, ALinkInTheJournalsPlaceIsNotWrittenThrough) {
    TempDir elsewhere;
    SqliteRegistry store(Options());
    ASSERT_EQ(SetString(store, HKEY_LOCAL_MACHINE, "SOFTWARE\\A", "v", "1"), ERROR_SUCCESS);
    // SQLite names the rollback journal after the database file with "-journal" added. The link is
    // placed while the store is still open, so a store that has already written meets it.
    fs::create_symlink(elsewhere.path() / "journal", temp.path() / "HKEY_LOCAL_MACHINE.sqlite-journal");
    EXPECT_NE(SetString(store, HKEY_LOCAL_MACHINE, "SOFTWARE\\A", "v", "2"), ERROR_SUCCESS);
    EXPECT_FALSE(fs::exists(elsewhere.path() / "journal"));
    // The failed write leaves the earlier value readable.
    EXPECT_EQ(GetString(store, HKEY_LOCAL_MACHINE, "SOFTWARE\\A", "v"), "1");
}

// Hives and the history hold what a user set and did: nobody else may read them.
TEST_F(DiskStoreTest, NewStoreFilesAreTheUsersAloneInFoldersMadeForIt) {
    // Under this mask, folders made with the usual modes would end up as 0755 and files as 0644.
    // The stricter modes expected below must therefore come from the stores.
    const mode_t oldMask = ::umask(022);
    const fs::path folder = temp.path() / "deep" / "registry";
    {
        SqliteRegistry store({folder.string(), &diagnostics});
        ASSERT_EQ(SetString(store, HKEY_CURRENT_USER, "Software\\A", "v", "1"), ERROR_SUCCESS);
        SqliteRunHistory history(folder.string());
        RunRecord run;
        run.trigger = "button";
        EXPECT_NE(history.Append(run), 0) << history.LastFailure();
    }
    ::umask(oldMask);
    const auto mode = [](const fs::path& path) {
        struct stat st {};
        // The mask drops the file type and keeps the permission bits. A failed stat gives 0, which
        // equals none of the expected modes, so a missing file fails the test too.
        return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
    };
    // The parent folder is checked as well, because the store had to make it on the way.
    EXPECT_EQ(mode(temp.path() / "deep"), 0700u);
    EXPECT_EQ(mode(folder), 0700u);
    EXPECT_EQ(mode(folder / "HKEY_CURRENT_USER.sqlite"), 0600u);
    EXPECT_EQ(mode(folder / SqliteRunHistory::kFileName), 0600u);
    EXPECT_TRUE(diagnostics.str().empty()) << diagnostics.str();
}

// Run as root with a user's folder, the store reads the user's hive but never writes it: the file
// would stay the user's, but its content would be root's doing.
TEST_F(DiskStoreTest, AnotherUsersHiveIsReadNotWrittenAndThatIsSaid) {
    const passwd* nobody = quenvary::testing::OrdinaryUser();
    if (::geteuid() != 0 || !nobody)
        GTEST_SKIP() << "a hive of another user's can only be made by the superuser";
    {
        SqliteRegistry store(Options());
        ASSERT_EQ(SetString(store, HKEY_CURRENT_USER, "Software\\A", "v", "theirs"), ERROR_SUCCESS);
    }
    // The superuser could still write to this file after the change of owner, so the refusal below
    // has to come from the store comparing owners.
    ASSERT_EQ(::chown(Hive(HKEY_CURRENT_USER).c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    const std::vector<std::uint8_t> before = ReadFileBytes(Hive(HKEY_CURRENT_USER));
    SqliteRegistry store(Options());
    EXPECT_EQ(GetString(store, HKEY_CURRENT_USER, "Software\\A", "v"), "theirs");
    EXPECT_EQ(SetString(store, HKEY_CURRENT_USER, "Software\\A", "v", "root's"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(ReadFileBytes(Hive(HKEY_CURRENT_USER)), before);
    EXPECT_THAT(diagnostics.str(), HasSubstr("belongs to another user"));
}

} // namespace
} // namespace quenvary::platform
