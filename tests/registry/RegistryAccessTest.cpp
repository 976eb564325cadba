// SPDX-License-Identifier: GPL-3.0-or-later
// The registry access operations over a real in-memory store, with recording dialogs and files.
#include "registry/RegistryAccess.h"

#include "platform/store/SqliteRegistry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <sstream>

namespace quenvary::registry {
namespace {

using namespace quenvary::platform;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// One message box as the code under test asked for it, kept so that a test can check the text, the
// title, the buttons and the icon separately.
struct ShownBox {
    std::string text;
    std::string title;
    MessageBoxButtons buttons;
    MessageBoxIcon icon;
};

// Answers Ok at once instead of waiting for a user, so a test that raises a message runs on. The
// list grows until a test clears it, which the table-driven tests do before each case.
class RecordingDialogs final : public DialogApi {
public:
    std::vector<ShownBox> shown;
    MessageBoxResult MessageBox(const std::string& text, const std::string& title, MessageBoxButtons buttons,
                                MessageBoxIcon icon) override {
        shown.push_back({text, title, buttons, icon});
        return MessageBoxResult::Ok;
    }
};

// The defaulted comparison is what lets ElementsAre match a whole write, all four fields at once.
struct IniWrite {
    std::string section, key, value, file;
    bool operator==(const IniWrite&) const = default;
};

class RecordingFiles final : public FileApi {
public:
    // Names are matched exactly, upper and lower case included, so "settings.ini" exists while
    // "SETTINGS.INI" does not.
    std::set<std::string> existing;
    std::vector<IniWrite> iniWrites;
    bool FileExists(const std::string& path) override { return existing.count(path) > 0; }
    // Reports success for any write and does not add the file to the existing ones; a test that
    // needs the file must list it beforehand.
    bool WritePrivateProfileString(const std::string& section, const std::string& key,
                                   const std::string& value, const std::string& file) override {
        iniWrites.push_back({section, key, value, file});
        return true;
    }
};

// Passes every call to the store and counts keys opened and closed. While busy, it refuses
// every open as a store held by another process does.
class CountingRegistry final : public RegistryApi {
public:
    // Holds a reference and does not own the store, so the inner registry must outlive this
    // object.
    explicit CountingRegistry(RegistryApi& inner) : inner_(inner) {}
    // Goes up with a successful open or create and down with a successful close, so it is 0 when
    // every key obtained through this object has been closed again.
    int open = 0;
    int opens = 0; // every open asked for, refused ones too
    bool busy = false;
    // The access rights asked for by opens and creates, in call order; refused calls are included
    // because the mask is noted before the busy check.
    std::vector<std::uint32_t> masks;

    long RegOpenKeyEx(HKEY root, const std::string& subKey, std::uint32_t sam, HKEY& result) override {
        masks.push_back(sam);
        ++opens;
        if (busy)
            return ERROR_BUSY;
        const long rc = inner_.RegOpenKeyEx(root, subKey, sam, result);
        // The comparison adds 1 on success and 0 on failure: a failed open hands out no key, so
        // there is nothing to close for it.
        open += rc == ERROR_SUCCESS;
        return rc;
    }
    long RegCreateKeyEx(HKEY root, const std::string& subKey, std::uint32_t options, std::uint32_t sam,
                        HKEY& result) override {
        masks.push_back(sam);
        ++opens;
        if (busy)
            return ERROR_BUSY;
        const long rc = inner_.RegCreateKeyEx(root, subKey, options, sam, result);
        open += rc == ERROR_SUCCESS;
        return rc;
    }
    // Busy has no effect here or in the other calls on an open key; only opening and creating are
    // refused.
    long RegQueryValueEx(HKEY key, const std::string& name, std::uint32_t& type,
                         std::vector<std::uint8_t>& data, std::uint32_t capacity,
                         std::uint32_t& size) override {
        return inner_.RegQueryValueEx(key, name, type, data, capacity, size);
    }
    long RegSetValueEx(HKEY key, const std::string& name, std::uint32_t type,
                       const std::vector<std::uint8_t>& data) override {
        return inner_.RegSetValueEx(key, name, type, data);
    }
    long RegDeleteValue(HKEY key, const std::string& name) override {
        return inner_.RegDeleteValue(key, name);
    }
    long RegCloseKey(HKEY key) override {
        const long rc = inner_.RegCloseKey(key);
        // A close that fails leaves the count as it was, so closing a wrong handle still shows up
        // as an open key.
        open -= rc == ERROR_SUCCESS;
        return rc;
    }

private:
    RegistryApi& inner_;
};

// The key that KeptValuesTest has kept in memory; its tests also spell it in other letter cases
// and with a trailing backslash.
const std::string kSettings = "software\\voskar\\quenvary\\ramopt";
// Names ControlSet001 directly, because the tests write through CurrentControlSet and then look
// here for the result.
const std::string kFileSystem = "SYSTEM\\ControlSet001\\Control\\FileSystem";

// The object under test works through the counting wrapper, while Store and Fetch go straight to
// the store. Preparing and inspecting values therefore changes no counter and still works while
// the wrapper plays busy.
class RegistryAccessTest : public ::testing::Test {
protected:
    // Declared before the store, which is given its address: members are built in declaration
    // order and destroyed in reverse, so the stream outlives the store. The same order keeps the
    // store, dialogs and files alive for the members that refer to them.
    std::ostringstream diagnostics;
    SqliteRegistry store{{"", &diagnostics}};
    CountingRegistry counted{store};
    RecordingDialogs dialogs;
    RecordingFiles files;
    // The last argument is the title that SplitRegPath's message boxes are expected to carry.
    RegistryAccess access{counted, dialogs, files, "Quenvary"};

    // Runs after each test of this fixture and of the one derived from it, so the failing paths
    // must close their keys too.
    void TearDown() override { EXPECT_EQ(counted.open, 0) << "a key was left open"; }

    // Puts a value in place behind the back of the object under test, creating the key if needed
    // and replacing an earlier value of that name. The bytes are stored as given; no NUL is added.
    void Store(HKEY root, const std::string& path, const std::string& name, std::uint32_t type,
               const std::vector<std::uint8_t>& data) {
        HKEY key = 0;
        ASSERT_EQ(store.RegCreateKeyEx(root, path, 0, KEY_WRITE, key), ERROR_SUCCESS);
        ASSERT_EQ(store.RegSetValueEx(key, name, type, data), ERROR_SUCCESS);
        store.RegCloseKey(key);
    }

    // The code is that of the open if it failed, otherwise that of the query; type and data mean
    // something only when it is ERROR_SUCCESS.
    struct Stored {
        long code = -1;
        std::uint32_t type = 0;
        std::vector<std::uint8_t> data;
    };
    // A missing key and a missing value both come back as ERROR_FILE_NOT_FOUND, so a test that
    // expects this code has to know from its own setup which of the two it is.
    Stored Fetch(HKEY root, const std::string& path, const std::string& name) {
        Stored stored;
        HKEY key = 0;
        stored.code = store.RegOpenKeyEx(root, path, KEY_READ, key);
        if (stored.code != ERROR_SUCCESS)
            return stored;
        std::uint32_t size = 0;
        // Room for 65536 bytes, far above the 1024 that ReadRegString accepts, so the capacity
        // does not cut any value the tests fetch.
        stored.code = store.RegQueryValueEx(key, name, stored.type, stored.data, 1 << 16, size);
        store.RegCloseKey(key);
        return stored;
    }
};

// Copies the characters and adds no terminating NUL; callers that want one put it into the string
// themselves.
std::vector<std::uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

// The limit is 1024 stored bytes. The 1024 letters of "long" plus the NUL make 1025, one too many,
// and the read fails as a whole instead of returning a shortened text.
TEST_F(RegistryAccessTest, ReadRegStringFailuresGiveFalseAndEmptyText) {
    Store(HKEY_LOCAL_MACHINE, kSettings, "long", REG_SZ, Bytes(std::string(1024, 'a') + '\0'));
    Store(HKEY_LOCAL_MACHINE, kSettings, "longer", REG_SZ, Bytes(std::string(2000, 'b')));
    struct Case {
        const char* what;
        std::string path;
        std::string name;
    };
    const Case cases[] = {
        {"missing key", "software\\voskar\\missing", "key"},
        {"missing value", kSettings, "trigg"},
        {"1025 bytes with the NUL", kSettings, "long"},
        {"2000 bytes", kSettings, "longer"},
        {"bad path", "\\software", "key"},
    };
    for (const Case& c : cases) {
        // Filled beforehand so that a failure which leaves the old text standing is noticed;
        // callers may rely on an empty text after false.
        std::string text = "previous";
        EXPECT_FALSE(access.ReadRegString(HKEY_LOCAL_MACHINE, c.path, c.name, text)) << c.what;
        EXPECT_EQ(text, "") << c.what;
    }
    EXPECT_THAT(dialogs.shown, IsEmpty());
}

// The 1024-byte limit counts the NUL when there is one: 1024 letters without it and 1023 letters
// with it both just fit. An empty value is a success with empty text, unlike a missing one.
TEST_F(RegistryAccessTest, ReadRegStringOfText) {
    // The length is given because a plain literal would end at the NUL: ten characters of path and
    // the NUL make 11.
    Store(HKEY_LOCAL_MACHINE, kSettings, "with nul", REG_SZ, Bytes(std::string("C:\\WINDOWS\0", 11)));
    Store(HKEY_LOCAL_MACHINE, kSettings, "without nul", REG_SZ, Bytes("C:\\WINDOWS"));
    Store(HKEY_LOCAL_MACHINE, kSettings, "exactly 1024", REG_SZ, Bytes(std::string(1024, 'x')));
    Store(HKEY_LOCAL_MACHINE, kSettings, "1023 and nul", REG_SZ, Bytes(std::string(1023, 'y') + '\0'));
    Store(HKEY_LOCAL_MACHINE, kSettings, "only nul", REG_SZ, {0});
    Store(HKEY_LOCAL_MACHINE, kSettings, "nothing", REG_SZ, {});
    Store(HKEY_LOCAL_MACHINE, kSettings, "two nuls", REG_SZ, {'a', 0, 0});
    struct Case {
        const char* name;
        std::string expected;
    };
    const Case cases[] = {
        {"with nul", "C:\\WINDOWS"},
        {"without nul", "C:\\WINDOWS"},
        {"exactly 1024", std::string(1024, 'x')},
        {"1023 and nul", std::string(1023, 'y')},
        {"only nul", ""},
        {"nothing", ""},
        {"two nuls", std::string("a\0", 2)}, // only one terminating NUL is dropped
    };
    for (const Case& c : cases) {
        std::string text = "previous";
        EXPECT_TRUE(access.ReadRegString(HKEY_LOCAL_MACHINE, kSettings, c.name, text)) << c.name;
        EXPECT_EQ(text, c.expected) << c.name;
    }
}

// Numbers are read low byte first: 05 00 01 00 is 5 + 65536 = 65541. Missing high bytes count as
// zero, so 34 12 is 0x1234 = 4660, and bytes after the fourth are ignored, so 01 02 00 00 09... is
// 1 + 512 = 513. Values that are neither text nor a number still give true but leave the caller's
// text untouched, hence "kept".
TEST_F(RegistryAccessTest, ReadRegStringOfNumbersAndOtherKinds) {
    struct Case {
        // Serves both as the name of the stored value and as the label in a failure message, so
        // the names in the table must differ.
        const char* name;
        std::uint32_t type;
        std::vector<std::uint8_t> stored;
        std::string expected;
    };
    const Case cases[] = {
        {"65541", REG_DWORD, {0x05, 0x00, 0x01, 0x00}, "65541"},
        {"zero", REG_DWORD, {0, 0, 0, 0}, "0"},
        {"largest", REG_DWORD, {0xFF, 0xFF, 0xFF, 0xFF}, "4294967295"},
        {"high byte only", REG_DWORD, {0x00, 0x00, 0x00, 0x80}, "2147483648"},
        {"two bytes", REG_DWORD, {0x34, 0x12}, "4660"},
        {"one byte", REG_DWORD, {0x07}, "7"},
        {"no bytes", REG_DWORD, {}, "0"},
        {"eight bytes", REG_DWORD, {0x01, 0x02, 0x00, 0x00, 0x09, 0x09, 0x09, 0x09}, "513"},
        {"binary", REG_BINARY, {'a', 'b'}, "kept"},
        {"expandable text", REG_EXPAND_SZ, Bytes("%SystemRoot%"), "kept"},
        {"multi text", REG_MULTI_SZ, Bytes(std::string("a\0b\0\0", 5)), "kept"},
    };
    for (const Case& c : cases)
        Store(HKEY_LOCAL_MACHINE, kSettings, c.name, c.type, c.stored);
    for (const Case& c : cases) {
        std::string text = "kept";
        EXPECT_TRUE(access.ReadRegString(HKEY_LOCAL_MACHINE, kSettings, c.name, text)) << c.name;
        EXPECT_EQ(text, c.expected) << c.name;
    }
}

// Reading asks for the same rights as writing, so a read fails wherever a write would. The two
// masks also show that each of the two calls opens the key just once.
TEST_F(RegistryAccessTest, ReadAndWriteAskForReadAndWriteRights) {
    Store(HKEY_LOCAL_MACHINE, kSettings, "key", REG_SZ, Bytes("79"));
    std::string text;
    EXPECT_TRUE(access.ReadRegString(HKEY_LOCAL_MACHINE, kSettings, "key", text));
    EXPECT_TRUE(access.WriteRegString(HKEY_LOCAL_MACHINE, kSettings, "key", "80"));
    EXPECT_THAT(counted.masks, ElementsAre(0x2003Fu, 0x2003Fu));

    // A key the user may read but not change counts as not openable for both.
    store.SetHiveReadOnly(HKEY_LOCAL_MACHINE, true);
    text = "previous";
    EXPECT_FALSE(access.ReadRegString(HKEY_LOCAL_MACHINE, kSettings, "key", text));
    EXPECT_EQ(text, "");
    EXPECT_FALSE(access.WriteRegString(HKEY_LOCAL_MACHINE, kSettings, "key", "81"));
    // A refused write must not leave a new empty key behind either; the last check of this test
    // looks for that.
    EXPECT_FALSE(access.WriteRegString(HKEY_LOCAL_MACHINE, "software\\voskar\\new", "key", "81"));
    store.SetHiveReadOnly(HKEY_LOCAL_MACHINE, false);
    // The 80 written before the hive became read-only is still there with its NUL, so the refused
    // 81 changed nothing.
    EXPECT_EQ(Fetch(HKEY_LOCAL_MACHINE, kSettings, "key").data, Bytes(std::string("80\0", 3)));
    EXPECT_EQ(Fetch(HKEY_LOCAL_MACHINE, "software\\voskar\\new", "key").code, ERROR_FILE_NOT_FOUND);
}

// The texts go one after another into the same value, so each write must replace the earlier one
// completely, with no tail left from a longer text. The 1023 letters fill the 1024 bytes that can
// be read back once the NUL is added.
TEST_F(RegistryAccessTest, WriteRegStringStoresTextWithItsNulAndReadsBackExactly) {
    const std::string texts[] = {"", "1", "C:\\Program Files\\Quenvary\\quenvary s", "Ümlaut ✓",
                                 std::string(1023, 'z')};
    for (const std::string& text : texts) {
        // The key does not exist before the first write.
        ASSERT_TRUE(access.WriteRegString(HKEY_CURRENT_USER, "Software\\Voskar\\Fresh", "v", text));
        const Stored stored = Fetch(HKEY_CURRENT_USER, "Software\\Voskar\\Fresh", "v");
        EXPECT_EQ(stored.type, REG_SZ);
        std::vector<std::uint8_t> expected = Bytes(text);
        expected.push_back(0);
        EXPECT_EQ(stored.data, expected);
        std::string read = "previous";
        EXPECT_TRUE(access.ReadRegString(HKEY_CURRENT_USER, "Software\\Voskar\\Fresh", "v", read));
        EXPECT_EQ(read, text);
    }
    // 1024 characters need 1025 bytes with the NUL: written, but too long to read back.
    EXPECT_TRUE(
        access.WriteRegString(HKEY_CURRENT_USER, "Software\\Voskar\\Fresh", "v", std::string(1024, 'z')));
    std::string read;
    EXPECT_FALSE(access.ReadRegString(HKEY_CURRENT_USER, "Software\\Voskar\\Fresh", "v", read));
    // An empty part between two backslashes makes the path invalid, and the write reports it by
    // returning false.
    EXPECT_FALSE(access.WriteRegString(HKEY_CURRENT_USER, "Bad\\\\Path", "v", "x"));
}

// There are two stages. A path that does not start with the capitals HKEY_ or that ends in a
// backslash raises the message, gives root 0 and stays whole. Otherwise the part before the first
// backslash is cut off and looked up, and an unknown name gives root 0 silently. Callers must
// therefore check the root, not the path or the message.
TEST_F(RegistryAccessTest, SplitRegPath) {
    struct Case {
        std::string path;
        HKEY root;
        std::string rest;
        bool message;
    };
    const Case cases[] = {
        {"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE, "", false},
        {"HKEY_LOCAL_MACHINE\\SYSTEM\\currentControlSet\\Control\\FileSystem", HKEY_LOCAL_MACHINE,
         "SYSTEM\\currentControlSet\\Control\\FileSystem", false},
        {"HKEY_CURRENT_USER\\Control Panel\\Desktop", HKEY_CURRENT_USER, "Control Panel\\Desktop", false},
        {"HKEY_DYN_DATA\\x", HKEY_DYN_DATA, "x", false},
        {"HKEY_LOCAL_MACHINE\\SYSTEM\\", 0, "HKEY_LOCAL_MACHINE\\SYSTEM\\", true},
        {"hkey_local_machine\\SYSTEM", 0, "hkey_local_machine\\SYSTEM", true},
        {"HKEY_LOCAL_MACHINE\\", 0, "HKEY_LOCAL_MACHINE\\", true},
        {"HKLM\\SYSTEM", 0, "HKLM\\SYSTEM", true},
        {"", 0, "", true},
        {" HKEY_LOCAL_MACHINE", 0, " HKEY_LOCAL_MACHINE", true},
        // Passes the check but names no root: no message, and the root part is cut off.
        {"HKEY_Local_Machine\\SYSTEM", 0, "SYSTEM", false},
        {"HKEY_", 0, "", false},
        {"HKEY_LOCAL_MACHINE \\SYSTEM", 0, "SYSTEM", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        dialogs.shown.clear();
        std::string path = c.path;
        // A value that is no root, so the cases expecting 0 prove that the root is really set to 0
        // and not just left alone.
        HKEY root = 0x12345;
        access.SplitRegPath(path, root);
        EXPECT_EQ(root, c.root);
        EXPECT_EQ(path, c.rest);
        if (c.message) {
            ASSERT_EQ(dialogs.shown.size(), 1u);
            // Compared with the case's own copy, because SplitRegPath changes the string passed to
            // it; the message has to quote the path as it was given.
            EXPECT_EQ(dialogs.shown[0].text, "Incorrect Format:\n\n" + c.path);
            EXPECT_EQ(dialogs.shown[0].title, "Quenvary");
            EXPECT_EQ(dialogs.shown[0].buttons, MessageBoxButtons::Ok);
            EXPECT_EQ(dialogs.shown[0].icon, MessageBoxIcon::None);
        } else {
            EXPECT_THAT(dialogs.shown, IsEmpty());
        }
    }
}

// A write through CurrentControlSet, in either spelling, must arrive in ControlSet001. A path that
// SplitRegPath rejects or cannot match to a root writes nothing, and a message appears only where
// the format check fails.
TEST_F(RegistryAccessTest, WriteRegDwordWritesOnlyIntoAnExistingKey) {
    struct Case {
        std::string path;
        bool written;
        bool message;
    };
    const Case cases[] = {
        {"HKEY_LOCAL_MACHINE\\" + kFileSystem, true, false},
        {"HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\FileSystem", true, false},
        {"HKEY_LOCAL_MACHINE\\SYSTEM\\currentControlSet\\Control\\FileSystem", true, false},
        {"HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\FileSystem\\", false, true},
        {"hkey_local_machine\\SYSTEM\\CurrentControlSet\\Control\\FileSystem", false, true},
        {"HKEY_Local_Machine\\SYSTEM\\CurrentControlSet\\Control\\FileSystem", false, false},
        // Never creates a key.
        {"HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Missing", false, false},
    };
    std::uint32_t number = 65541;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        dialogs.shown.clear();
        // Resets the value to text before each case, so a write shows in the type as well as in
        // the data, and a result left by the previous case cannot pass for a new one.
        Store(HKEY_LOCAL_MACHINE, kFileSystem, "NtfsDisable8dot3NameCreation", REG_SZ, Bytes("before"));
        access.WriteRegDword(c.path, "NtfsDisable8dot3NameCreation", number);
        const Stored stored = Fetch(HKEY_LOCAL_MACHINE, kFileSystem, "NtfsDisable8dot3NameCreation");
        if (c.written) {
            EXPECT_EQ(stored.type, REG_DWORD);
            // The number is expected low byte first; each cast keeps the lowest eight bits of the
            // shifted number. The first one, 65541, gives 05 00 01 00.
            EXPECT_EQ(stored.data, (std::vector<std::uint8_t>{static_cast<std::uint8_t>(number),
                                                              static_cast<std::uint8_t>(number >> 8),
                                                              static_cast<std::uint8_t>(number >> 16),
                                                              static_cast<std::uint8_t>(number >> 24)}));
        } else {
            EXPECT_EQ(stored.data, Bytes("before"));
        }
        EXPECT_EQ(dialogs.shown.size(), c.message ? 1u : 0u);
        // Gives the next case a number whose bytes differ, so a wrong byte order is seen: 65541 *
        // 7 + 0x01020304 is 0x01090327, stored as 27 03 09 01. The type is unsigned, so an
        // overflow would simply wrap.
        number = number * 7 + 0x01020304;
    }
    EXPECT_EQ(Fetch(HKEY_LOCAL_MACHINE, "SYSTEM\\ControlSet001\\Control\\Missing", "x").code,
              ERROR_FILE_NOT_FOUND);

    // The key is opened for writing only, which a read-only hive refuses.
    counted.masks.clear();
    store.SetHiveReadOnly(HKEY_LOCAL_MACHINE, true);
    access.WriteRegDword("HKEY_LOCAL_MACHINE\\" + kFileSystem, "NtfsDisable8dot3NameCreation", 1);
    store.SetHiveReadOnly(HKEY_LOCAL_MACHINE, false);
    // Exactly one open with KEY_WRITE, unlike the string operations, which ask for reading as
    // well.
    EXPECT_THAT(counted.masks, ElementsAre(KEY_WRITE));
    EXPECT_EQ(Fetch(HKEY_LOCAL_MACHINE, kFileSystem, "NtfsDisable8dot3NameCreation").data, Bytes("before"));
}

// The root may be given as an abbreviation in any letter case. Deleting something that is not
// there counts as success, since the value is gone either way; a first argument that is neither an
// abbreviation nor an existing file gives 99, and other failures return the registry's own code.
TEST_F(RegistryAccessTest, FDeleteValueResults) {
    const std::string run = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
    // The file exists although no case names it, so the check after the loop shows that registry
    // deletes write nothing to it.
    files.existing = {"C:\\quenvary.ini"};
    struct Case {
        std::string first;
        std::string path;
        // False stores nothing but does not remove anything, so such a case must follow one that
        // deleted the value. Placed after the "XYZ" case it would find the value still there.
        bool present; // the value exists before the call
        std::int32_t expected;
    };
    const Case cases[] = {
        {"HKCU", run, true, 0},
        {"hkcu", run, true, 0},
        {"hKcU", run, true, 0},
        {"HKCU", run, false, 0},                      // a value that does not exist
        {"HKCU", "Software\\Missing\\Key", false, 0}, // nor its key
        {"XYZ", run, true, 99},
        {"", run, true, 99},
        {"HKEY_CURRENT_USER", run, true, 99}, // full names are not abbreviations
        {"HKCU", "\\" + run, true, ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first + " " + c.path);
        if (c.present)
            Store(HKEY_CURRENT_USER, run, "quenvary", REG_SZ, Bytes("C:\\quenvary.exe s"));
        EXPECT_EQ(access.fDeleteValue(c.first, c.path, "quenvary"), c.expected);
        // A result of 0 alone does not prove a deletion, because a missing key gives 0 too; the
        // path must also be the one that holds the value.
        const bool deleted = c.expected == 0 && c.path == run;
        EXPECT_EQ(Fetch(HKEY_CURRENT_USER, run, "quenvary").code,
                  c.present && !deleted ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
    }
    EXPECT_THAT(files.iniWrites, IsEmpty());

    // Through a read-only hive the system's code comes back.
    Store(HKEY_LOCAL_MACHINE, run, "quenvary", REG_SZ, Bytes("x"));
    store.SetHiveReadOnly(HKEY_LOCAL_MACHINE, true);
    EXPECT_EQ(access.fDeleteValue("HKLM", run, "quenvary"), ERROR_ACCESS_DENIED);
    store.SetHiveReadOnly(HKEY_LOCAL_MACHINE, false);
    EXPECT_EQ(Fetch(HKEY_LOCAL_MACHINE, run, "quenvary").code, ERROR_SUCCESS);
}

// When the first argument is an existing file, the path is taken as the section and the value name
// as the entry. The entry is set to an empty text, not removed, and the result is 0.
TEST_F(RegistryAccessTest, FDeleteValueInAnIniFileLeavesTheEntryEmpty) {
    files.existing = {"C:\\quenvary.ini"};
    EXPECT_EQ(access.fDeleteValue("C:\\quenvary.ini", "Startup", "quenvary"), 0);
    EXPECT_THAT(files.iniWrites, ElementsAre(IniWrite{"Startup", "quenvary", "", "C:\\quenvary.ini"}));
}

// Full names must match exactly: other letter case, a trailing space or an abbreviation gives 0.
// The roots are written as numbers here so that a changed constant is noticed.
TEST_F(RegistryAccessTest, RootKeyFromName) {
    struct Case {
        const char* name;
        HKEY root;
    };
    const Case cases[] = {
        {"HKEY_CLASSES_ROOT", 0x80000000},
        {"HKEY_CURRENT_USER", 0x80000001},
        {"HKEY_LOCAL_MACHINE", 0x80000002},
        {"HKEY_USERS", 0x80000003},
        {"HKEY_PERFORMANCE_DATA", 0x80000004},
        {"HKEY_CURRENT_CONFIG", 0x80000005},
        {"HKEY_DYN_DATA", 0x80000006},
        {"HKEY_Local_Machine", 0},
        {"hkey_users", 0},
        {"HKEY_USERS ", 0},
        {"HKLM", 0},
        {"", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RegistryAccess::RootKeyFromName(c.name), c.root) << c.name;
}

// Abbreviations are compared without regard to case and must match as a whole: "hklm2" is not
// HKLM, and gives 1 only because a file of that name exists. So 1 marks a file, 0 means neither,
// and neither number is a usable root.
TEST_F(RegistryAccessTest, RootKeyFromAbbreviation) {
    files.existing = {"settings.ini", "hklm2"};
    struct Case {
        const char* text;
        HKEY root;
    };
    const Case cases[] = {
        {"HKCU", HKEY_CURRENT_USER},
        {"hklm", HKEY_LOCAL_MACHINE},
        {"Hku", HKEY_USERS},
        {"hkCR", HKEY_CLASSES_ROOT},
        {"settings.ini", 1},
        {"hklm2", 1},
        {"SETTINGS.INI", 0},
        {"HKCC", 0},
        {"XYZ", 0},
        {"HKEY_CURRENT_USER", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(access.RootKeyFromAbbreviation(c.text), c.root) << c.text;
}

// A registry that reports more bytes than it hands over.
class OverstatingRegistry final : public RegistryApi {
public:
    std::uint32_t type = REG_SZ;
    std::vector<std::uint8_t> bytes;
    std::uint32_t claimedSize = 0;
    long RegOpenKeyEx(HKEY, const std::string&, std::uint32_t, HKEY& result) override {
        // Any handle will do, since the query and the close in this class ignore it.
        result = 7;
        return ERROR_SUCCESS;
    }
    long RegCreateKeyEx(HKEY, const std::string&, std::uint32_t, std::uint32_t, HKEY& result) override {
        result = 7;
        return ERROR_SUCCESS;
    }
    // Ignores the capacity as well, so it can hand over more bytes than the caller asked for,
    // which the 3000-byte case uses.
    long RegQueryValueEx(HKEY, const std::string&, std::uint32_t& t, std::vector<std::uint8_t>& data,
                         std::uint32_t, std::uint32_t& size) override {
        t = type;
        data = bytes;
        size = claimedSize;
        return ERROR_SUCCESS;
    }
    long RegSetValueEx(HKEY, const std::string&, std::uint32_t, const std::vector<std::uint8_t>&) override {
        return ERROR_SUCCESS;
    }
    long RegDeleteValue(HKEY, const std::string&) override { return ERROR_SUCCESS; }
    long RegCloseKey(HKEY) override { return ERROR_SUCCESS; }
};

// ---- values kept in memory and writes kept while the store is busy ----------------------

class KeptValuesTest : public RegistryAccessTest {
protected:
    // What the callback was told, in order: true when the first write has to wait, false when none
    // is waiting any more. Further refusals in between must add nothing.
    std::vector<bool> told;

    // Only kSettings is kept in memory; kFileSystem is left out so that the tests can compare a
    // key that is kept with one that is not.
    void SetUp() override {
        access.KeepInMemory(HKEY_LOCAL_MACHINE, kSettings);
        access.OnUnsavedWritesChanged([this](bool unsaved) { told.push_back(unsaved); });
    }
    // Drops the success flag, because ReadRegString empties the text on failure. An empty result
    // can thus mean missing, refused or really empty.
    std::string Read(const std::string& path, const std::string& name) {
        std::string text = "previous";
        access.ReadRegString(HKEY_LOCAL_MACHINE, path, name, text);
        return text;
    }
    // Shows what the store holds, whatever is kept in memory and even while the wrapper is busy. A
    // failure appears as its code in angle brackets, so "<2>" is ERROR_FILE_NOT_FOUND and cannot
    // be mistaken for an empty value.
    std::string InStore(const std::string& path, const std::string& name) {
        const Stored stored = Fetch(HKEY_LOCAL_MACHINE, path, name);
        if (stored.code != ERROR_SUCCESS)
            return "<" + std::to_string(stored.code) + ">";
        std::string text(stored.data.begin(), stored.data.end());
        if (!text.empty() && text.back() == '\0')
            text.pop_back();
        return text;
    }
};

TEST_F(KeptValuesTest, KeptValuesAreReadOnceAndFollowTheProgramsWrites) {
    Store(HKEY_LOCAL_MACHINE, kSettings, "trigg", REG_SZ, Bytes("120"));
    Store(HKEY_LOCAL_MACHINE, kFileSystem, "Other", REG_SZ, Bytes("a"));
    EXPECT_EQ(Read(kSettings, "trigg"), "120");
    EXPECT_EQ(Read(kSettings, "3"), ""); // missing is remembered as missing
    // Taken after both reads, so whatever opening they needed is already counted and the repeated
    // reads below must add nothing.
    const int opensAfterLoad = counted.opens;

    // Another writer's change is not asked for again; the program's own writes are seen at once,
    // under any spelling of the key and value names.
    Store(HKEY_LOCAL_MACHINE, kSettings, "trigg", REG_SZ, Bytes("999"));
    Store(HKEY_LOCAL_MACHINE, kSettings, "3", REG_SZ, Bytes("1"));
    for (int tick = 0; tick < 10; ++tick) {
        EXPECT_EQ(Read(kSettings, "trigg"), "120");
        EXPECT_EQ(Read("SOFTWARE\\Voskar\\Quenvary\\RamOpt\\", "TRIGG"), "120");
        EXPECT_EQ(Read(kSettings, "3"), "");
    }
    EXPECT_EQ(counted.opens, opensAfterLoad);

    access.WriteRegString(HKEY_LOCAL_MACHINE, "SOFTWARE\\VOSKAR\\quenvary\\ramopt\\", "Trigg", "80");
    // Memory still says that "3" is missing, but another writer has stored it since. The delete
    // must go to the store all the same, which the "<2>" below confirms.
    access.fDeleteValue("HKLM", kSettings, "3");
    EXPECT_EQ(Read(kSettings, "trigg"), "80");
    EXPECT_EQ(Read(kSettings, "3"), "");
    EXPECT_EQ(InStore(kSettings, "trigg"), "80");
    EXPECT_EQ(InStore(kSettings, "3"), "<2>");

    // Keys that are not kept are read from the store every time.
    const int before = counted.opens;
    Store(HKEY_LOCAL_MACHINE, kFileSystem, "Other", REG_SZ, Bytes("b"));
    EXPECT_EQ(Read(kFileSystem, "Other"), "b");
    EXPECT_EQ(Read(kFileSystem, "Other"), "b");
    // One open per read; the Store call does not count because it bypasses the wrapper.
    EXPECT_EQ(counted.opens, before + 2);
}

// A refused write returns false, yet the value is kept and later reads return it. Names are
// compared without regard to case, so the 90 for "TRIGG" replaces the waiting 100 for "trigg" and
// is the one that gets stored.
TEST_F(KeptValuesTest, BusyWritesAreKeptNewestFirstAndWrittenWhenTheStoreIsFree) {
    Store(HKEY_LOCAL_MACHINE, kSettings, "trigg", REG_SZ, Bytes("120"));
    EXPECT_EQ(Read(kSettings, "trigg"), "120");
    counted.busy = true;
    EXPECT_FALSE(access.WriteRegString(HKEY_LOCAL_MACHINE, kSettings, "trigg", "100"));
    EXPECT_FALSE(access.WriteRegString(HKEY_LOCAL_MACHINE, kSettings, "3", "1"));
    EXPECT_FALSE(access.WriteRegString(HKEY_LOCAL_MACHINE, kSettings, "TRIGG", "90"));
    access.WriteRegDword("HKEY_LOCAL_MACHINE\\" + kFileSystem, "Number", 7);
    // The program acts on what it wrote; the user is told once, not per refusal.
    EXPECT_EQ(Read(kSettings, "trigg"), "90");
    EXPECT_EQ(Read(kSettings, "3"), "1");
    EXPECT_TRUE(access.HasUnsavedWrites());
    EXPECT_THAT(told, ElementsAre(true));

    // A retry that is refused again returns false, keeps all that waits and does not call the
    // callback, as the final list of calls shows.
    EXPECT_FALSE(access.RetryUnsavedWrites()); // still held
    EXPECT_EQ(InStore(kSettings, "trigg"), "120");

    counted.busy = false;
    EXPECT_TRUE(access.RetryUnsavedWrites());
    EXPECT_EQ(InStore(kSettings, "trigg"), "90");
    EXPECT_EQ(InStore(kSettings, "3"), "1");
    // A kept number is written in the same four-byte form as a direct write: 7 becomes 07 00 00
    // 00.
    EXPECT_EQ(Fetch(HKEY_LOCAL_MACHINE, kFileSystem, "Number").data, (std::vector<std::uint8_t>{7, 0, 0, 0}));
    EXPECT_FALSE(access.HasUnsavedWrites());
    EXPECT_THAT(told, ElementsAre(true, false));
    EXPECT_THAT(dialogs.shown, IsEmpty());
}

// In each case 100 waits for "trigg" and then one more change succeeds. Writing "3" proves the
// store is free, so the waiting 100 goes out too. Writing 70 to "trigg" or deleting it drops the
// 100, since writing it afterwards would undo the newer change.
TEST_F(KeptValuesTest, ALaterChangeDecidesWhatBecomesOfAKeptOne) {
    struct Case {
        const char* what;
        // Takes the object as an argument, so the table's lambdas need no capture.
        std::function<void(RegistryAccess&)> later; // made once the store is free again
        std::string trigg;                         // in the store afterwards
        std::string three;
    };
    const Case cases[] = {
        // The store took another value: it is free, so what waited is written with it.
        {"another value written", [](RegistryAccess& a) { a.WriteRegString(HKEY_LOCAL_MACHINE, kSettings, "3", "0"); },
         "100", "0"},
        // A newer value of the same name wins over the kept one.
        {"same value written", [](RegistryAccess& a) { a.WriteRegString(HKEY_LOCAL_MACHINE, kSettings, "trigg", "70"); },
         "70", "<2>"},
        {"same value deleted", [](RegistryAccess& a) { a.fDeleteValue("HKLM", kSettings, "trigg"); }, "<2>", "<2>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes what the previous case left in the store and in memory. The store is free here,
        // so these deletes take effect at once, and the callback list is cleared after them to
        // hold this case's calls alone.
        access.fDeleteValue("HKLM", kSettings, "trigg");
        access.fDeleteValue("HKLM", kSettings, "3");
        told.clear();
        counted.busy = true;
        access.WriteRegString(HKEY_LOCAL_MACHINE, kSettings, "trigg", "100");
        counted.busy = false;
        c.later(access);
        EXPECT_EQ(InStore(kSettings, "trigg"), c.trigg);
        EXPECT_EQ(InStore(kSettings, "3"), c.three);
        EXPECT_FALSE(access.HasUnsavedWrites());
        // The false comes from the later change itself; RetryUnsavedWrites has not been called yet
        // at this point.
        EXPECT_THAT(told, ElementsAre(true, false));
        // Nothing is left to write an older value over the newer one.
        access.RetryUnsavedWrites();
        EXPECT_EQ(InStore(kSettings, "trigg"), c.trigg);
    }
}

// A refusal says nothing about whether the value exists, so it must not be remembered as missing.
// Reads after it give empty text without another open, until RetryUnsavedWrites finds the store
// free.
TEST_F(KeptValuesTest, ABusyReadIsNotRememberedNorAskedAgainAtOnce) {
    Store(HKEY_LOCAL_MACHINE, kSettings, "trigg", REG_SZ, Bytes("120"));
    counted.busy = true;
    std::string text = "previous";
    EXPECT_FALSE(access.ReadRegString(HKEY_LOCAL_MACHINE, kSettings, "trigg", text));
    EXPECT_EQ(text, "");
    // Taken after the first refused read, which did have to ask the store once.
    const int opens = counted.opens;
    for (int tick = 0; tick < 20; ++tick)
        EXPECT_EQ(Read(kSettings, "trigg"), "");
    EXPECT_EQ(counted.opens, opens) << "each tick waited on the held store";
    EXPECT_FALSE(access.HasUnsavedWrites()); // a read keeps nothing to write

    // Found free again, the value is read and then kept.
    counted.busy = false;
    // True although nothing was waiting to be written: the call also ends the pause in reading, so
    // it is needed after refused reads too.
    EXPECT_TRUE(access.RetryUnsavedWrites());
    EXPECT_EQ(Read(kSettings, "trigg"), "120");
    // With the store refusing again, 120 can only come from memory.
    counted.busy = true;
    EXPECT_EQ(Read(kSettings, "trigg"), "120");
}

// Only a busy store makes a write wait. A refusal for lack of rights would fail again at every
// retry, so the value is dropped, the callback stays silent, and memory does not show 100 as if it
// had been stored.
TEST_F(KeptValuesTest, AWriteRefusedForGoodIsNotKept) {
    store.SetHiveReadOnly(HKEY_LOCAL_MACHINE, true);
    EXPECT_FALSE(access.WriteRegString(HKEY_LOCAL_MACHINE, kSettings, "trigg", "100"));
    store.SetHiveReadOnly(HKEY_LOCAL_MACHINE, false);
    EXPECT_FALSE(access.HasUnsavedWrites());
    EXPECT_THAT(told, IsEmpty());
    EXPECT_EQ(Read(kSettings, "trigg"), "");
}

// The length used is the smallest of the reported size, the bytes handed over and 1024. Three
// bytes reported as 1024 give "abc", reported as 2 they give "ab", and 3000 bytes are cut to 1024.
// Going by the reported size alone would read past the end of the data.
TEST(RegistryAccessBounds, SizeReportedBeyondTheDataIsNotTrusted) {
    OverstatingRegistry registry;
    RecordingDialogs dialogs;
    RecordingFiles files;
    RegistryAccess access(registry, dialogs, files, "Quenvary");
    struct Case {
        std::uint32_t type;
        std::vector<std::uint8_t> bytes;
        std::uint32_t claimed;
        std::string expected;
    };
    const Case cases[] = {
        {REG_SZ, {'a', 'b', 'c'}, 1024, "abc"},
        {REG_SZ, {'a', 'b', 'c'}, 0xFFFFFFFF, "abc"},
        {REG_SZ, {'a', 'b', 'c'}, 2, "ab"},
        {REG_DWORD, {0x05, 0x00}, 4, "5"},
        {REG_DWORD, {}, 4, "0"},
        {REG_SZ, std::vector<std::uint8_t>(3000, 'q'), 3000, std::string(1024, 'q')},
    };
    for (const Case& c : cases) {
        // The registry returns these fields for any path and name, so they must be set before each
        // read, and the "x" and "v" below have no meaning.
        registry.type = c.type;
        registry.bytes = c.bytes;
        registry.claimedSize = c.claimed;
        std::string text;
        EXPECT_TRUE(access.ReadRegString(HKEY_LOCAL_MACHINE, "x", "v", text));
        EXPECT_EQ(text, c.expected);
    }
}

} // namespace
} // namespace quenvary::registry
