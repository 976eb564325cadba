// SPDX-License-Identifier: GPL-3.0-or-later
// The registry store's behaviour as the program sees it, on in-memory hives.
#include "platform/store/SqliteRegistry.h"

#include "platform/store/StoreTestSupport.h"

#include <gtest/gtest.h>

#include <sstream>

namespace quenvary::platform {
namespace {

using quenvary::testing::Bytes;

// Drives the store's registry calls and compares the codes, handles, kinds and bytes they give
// back. The fixture holds a new store for each test, so nothing written in one test is seen in
// another. Set and Get open and close a handle of their own, which lets a test write under one
// spelling or path and read under another. Create and Open leave the handle to the test, for
// checks on handles, rights and locks. Many tests run a table of cases through the same calls.
class StoreTest : public ::testing::Test {
protected:
    // Declared before the store, which keeps a pointer to it: members are destroyed in reverse
    // order, so the stream outlives the store.
    std::ostringstream diagnostics;
    SqliteRegistry store{{"", &diagnostics}};

    // Opens the key, making it first if needed. A failure is recorded with the path but does not
    // stop the test, so the handle returned may then be 0. The caller has to close it.
    HKEY Create(HKEY root, const std::string& path, std::uint32_t sam = KEY_READ | KEY_WRITE) {
        HKEY key = 0;
        EXPECT_EQ(store.RegCreateKeyEx(root, path, REG_OPTION_NON_VOLATILE, sam, key), ERROR_SUCCESS) << path;
        return key;
    }

    // Passes the code on unchecked, since many tests expect the open to fail. After a success the
    // caller owns the handle.
    long Open(HKEY root, const std::string& path, std::uint32_t sam, HKEY& key) {
        return store.RegOpenKeyEx(root, path, sam, key);
    }

    // Makes the key where it is missing and writes one value. Closing the handle here matters to
    // the delete test, because a key that is still held open cannot be deleted.
    void Set(HKEY root, const std::string& path, const std::string& name, std::uint32_t type,
             const std::vector<std::uint8_t>& data) {
        const HKEY key = Create(root, path);
        EXPECT_EQ(store.RegSetValueEx(key, name, type, data), ERROR_SUCCESS);
        store.RegCloseKey(key);
    }

    // The value's kind and bytes, or the failing code.
    struct Read {
        // Starts at -1 because ERROR_SUCCESS is 0; a result that was never filled in cannot pass
        // for a success.
        long code = -1;
        std::uint32_t type = 0;
        std::vector<std::uint8_t> data;
    };
    // Reads through a new handle with read rights. If the open fails, kind and bytes stay at their
    // defaults. A missing key and a missing value give the same ERROR_FILE_NOT_FOUND, so tests
    // that use it to show absence accept either.
    Read Get(HKEY root, const std::string& path, const std::string& name) {
        Read read;
        HKEY key = 0;
        read.code = Open(root, path, KEY_READ, key);
        if (read.code != ERROR_SUCCESS)
            return read;
        std::uint32_t size = 0;
        // The limit is 1048576 bytes, far above what the tests store, so a length error cannot
        // come from this helper.
        read.code = store.RegQueryValueEx(key, name, read.type, read.data, 1 << 20, size);
        if (read.code == ERROR_SUCCESS) {
            EXPECT_EQ(size, read.data.size());
        }
        store.RegCloseKey(key);
        return read;
    }
};

TEST_F(StoreTest, NamesCompareWithoutCase) {
    Set(HKEY_LOCAL_MACHINE, "Software\\Voskar\\Quenvary\\RamOpt", "Trigg", REG_SZ, Bytes("50"));

    HKEY key = 0;
    ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\voskar\\QUENVARY\\ramopt", KEY_READ, key), ERROR_SUCCESS);
    std::uint32_t type = 0, size = 0;
    std::vector<std::uint8_t> data;
    EXPECT_EQ(store.RegQueryValueEx(key, "TRIGG", type, data, 100, size), ERROR_SUCCESS);
    EXPECT_EQ(data, Bytes("50"));
    store.RegCloseKey(key);

    // Writing under another spelling replaces the value instead of adding a second one.
    Set(HKEY_LOCAL_MACHINE, "SOFTWARE\\VOSKAR\\quenvary\\RAMOPT", "tRIGG", REG_SZ, Bytes("70"));
    // The third spelling of the path finds "70", so the second write reached the value that the
    // first one made.
    EXPECT_EQ(Get(HKEY_LOCAL_MACHINE, "software\\voskar\\quenvary\\ramopt", "trigg").data, Bytes("70"));
}

TEST_F(StoreTest, CurrentControlSetLeadsToControlSet001) {
    // Four bytes with the lowest first, so this is the number 1. It is written through the link
    // and read under the real name; the next pair goes the other way round.
    Set(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\FileSystem", "NtfsDisableLastAccessUpdate",
        REG_DWORD, {1, 0, 0, 0});
    EXPECT_EQ(
        Get(HKEY_LOCAL_MACHINE, "SYSTEM\\ControlSet001\\Control\\FileSystem", "NtfsDisableLastAccessUpdate")
            .data,
        (std::vector<std::uint8_t>{1, 0, 0, 0}));

    Set(HKEY_LOCAL_MACHINE, "SYSTEM\\ControlSet001\\Services\\lanmanserver\\parameters", "size", REG_DWORD,
        {3, 0, 0, 0});
    EXPECT_EQ(
        Get(HKEY_LOCAL_MACHINE, "system\\currentcontrolset\\services\\LanmanServer\\Parameters", "Size").data,
        (std::vector<std::uint8_t>{3, 0, 0, 0}));

    // The link is followed from a handle to SYSTEM too.
    HKEY system = 0;
    ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, "SYSTEM", KEY_READ, system), ERROR_SUCCESS);
    HKEY fileSystem = 0;
    // The path starts at the handle, not at the hive's root. The link must be recognised by where
    // the handle stands, since "SYSTEM" no longer appears in the text.
    ASSERT_EQ(Open(system, "CurrentControlSet\\Control\\FileSystem", KEY_READ, fileSystem), ERROR_SUCCESS);
    std::uint32_t type = 0, size = 0;
    std::vector<std::uint8_t> data;
    EXPECT_EQ(store.RegQueryValueEx(fileSystem, "NtfsDisableLastAccessUpdate", type, data, 4, size),
              ERROR_SUCCESS);
    store.RegCloseKey(fileSystem);
    store.RegCloseKey(system);
}

TEST_F(StoreTest, CurrentControlSetIsALinkOnlyUnderTheMachinesSystemKey) {
    struct Case {
        HKEY root;
        const char* written;
        const char* elsewhere;
    };
    // Each row breaks one condition of the link: another parent key, one level too deep, or
    // another hive.
    const Case cases[] = {
        {HKEY_LOCAL_MACHINE, "SOFTWARE\\CurrentControlSet", "SOFTWARE\\ControlSet001"},
        {HKEY_LOCAL_MACHINE, "SYSTEM\\X\\CurrentControlSet", "SYSTEM\\X\\ControlSet001"},
        {HKEY_CURRENT_USER, "SYSTEM\\CurrentControlSet", "SYSTEM\\ControlSet001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        Set(c.root, c.written, "v", REG_SZ, Bytes("x"));
        EXPECT_EQ(Get(c.root, c.written, "v").code, ERROR_SUCCESS);
        // The key was made under the name as written. If the link were followed here, the value
        // would turn up under ControlSet001 instead.
        EXPECT_EQ(Get(c.root, c.elsewhere, "v").code, ERROR_FILE_NOT_FOUND);
    }
}

TEST_F(StoreTest, NewHivesHoldTheStandardKeys) {
    struct Case {
        HKEY root;
        const char* path;
        long expected;
    };
    // The first two rows reach one key by its real name and through the link. The rows expected to
    // be missing show that seeding keeps to its list and does not mix the hives.
    const Case cases[] = {
        {HKEY_LOCAL_MACHINE, "SYSTEM\\ControlSet001\\Control\\Session Manager\\Memory Management",
         ERROR_SUCCESS},
        {HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Memory Management",
         ERROR_SUCCESS},
        {HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\FileSystem", ERROR_SUCCESS},
        {HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\lanmanserver\\parameters", ERROR_SUCCESS},
        {HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", ERROR_SUCCESS},
        {HKEY_LOCAL_MACHINE, "software\\microsoft\\windows\\currentversion", ERROR_SUCCESS},
        {HKEY_LOCAL_MACHINE, "software\\microsoft\\windows nt\\currentversion", ERROR_SUCCESS},
        {HKEY_CURRENT_USER, "Control Panel\\Desktop", ERROR_SUCCESS},
        {HKEY_CURRENT_USER, "Control Panel\\Desktop\\WindowMetrics", ERROR_SUCCESS},
        {HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Run", ERROR_SUCCESS},
        // The program's own keys come only when it writes them; each hive has its own keys.
        {HKEY_LOCAL_MACHINE, "software\\voskar\\quenvary\\ramopt", ERROR_FILE_NOT_FOUND},
        {HKEY_CURRENT_USER, "Control Panel\\Desktop\\Missing", ERROR_FILE_NOT_FOUND},
        {HKEY_CURRENT_USER, "SYSTEM\\ControlSet001\\Control\\FileSystem", ERROR_FILE_NOT_FOUND},
        {HKEY_LOCAL_MACHINE, "Control Panel\\Desktop", ERROR_FILE_NOT_FOUND},
        {HKEY_USERS, "Control Panel\\Desktop", ERROR_FILE_NOT_FOUND},
    };
    for (const Case& c : cases) {
        HKEY key = 0;
        EXPECT_EQ(Open(c.root, c.path, KEY_READ, key), c.expected) << c.path;
        // The handle stays 0 when the open fails, so only handles that were really given out are
        // closed.
        if (key)
            store.RegCloseKey(key);
    }
}

TEST_F(StoreTest, DeleteKeyTreeRemovesAKeyWithEverythingBelowIt) {
    const std::string server = "SYSTEM\\ControlSet001\\Services\\lanmanserver";
    // The tree to delete is three levels deep with values on two of them, and a sibling key stands
    // beside it to show that the delete stops at its border.
    Set(HKEY_LOCAL_MACHINE, server + "\\parameters", "size", REG_DWORD, {3, 0, 0, 0});
    Set(HKEY_LOCAL_MACHINE, server + "\\parameters\\deeper", "v", REG_SZ, Bytes("x"));
    Set(HKEY_LOCAL_MACHINE, "SYSTEM\\ControlSet001\\Services\\other", "kept", REG_SZ, Bytes("y"));
    // Through the control set's link, in another letter case.
    EXPECT_EQ(store.DeleteKeyTree(HKEY_LOCAL_MACHINE, "system\\CurrentControlSet\\services\\LANMANSERVER"),
              ERROR_SUCCESS);
    // Each level is opened by itself, since removing only the top key could leave the lower ones
    // behind.
    for (const std::string& path : {server, server + "\\parameters", server + "\\parameters\\deeper"}) {
        HKEY key = 0;
        EXPECT_EQ(Open(HKEY_LOCAL_MACHINE, path, KEY_READ, key), ERROR_FILE_NOT_FOUND) << path;
    }
    EXPECT_EQ(Get(HKEY_LOCAL_MACHINE, "SYSTEM\\ControlSet001\\Services\\other", "kept").data, Bytes("y"));
    // A key made again under the same name starts empty.
    EXPECT_EQ(Get(HKEY_LOCAL_MACHINE, server + "\\parameters", "size").code, ERROR_FILE_NOT_FOUND);
    // Values that the delete had left behind could show up again once the key is back, so the same
    // read is made before and after.
    Create(HKEY_LOCAL_MACHINE, server + "\\parameters");
    EXPECT_EQ(Get(HKEY_LOCAL_MACHINE, server + "\\parameters", "size").code, ERROR_FILE_NOT_FOUND);

    // Each row is refused for its own reason: no such key, the top of a hive, a path that starts
    // with a backslash, and a number that is not a root.
    const struct {
        HKEY root;
        const char* path;
        long expected;
    } refused[] = {
        {HKEY_LOCAL_MACHINE, "SYSTEM\\Missing", ERROR_FILE_NOT_FOUND},
        {HKEY_LOCAL_MACHINE, "", ERROR_ACCESS_DENIED}, // the hive's top key stays
        {HKEY_LOCAL_MACHINE, "\\SYSTEM", ERROR_INVALID_PARAMETER},
        {5, "SYSTEM", ERROR_INVALID_HANDLE}, // only a root, not an open handle
    };
    for (const auto& r : refused)
        EXPECT_EQ(store.DeleteKeyTree(r.root, r.path), r.expected) << r.path;

    // A key that a handle still holds, or one above it, stays.
    const HKEY held = Create(HKEY_LOCAL_MACHINE, "SYSTEM\\ControlSet001\\Services\\other\\held");
    EXPECT_EQ(store.DeleteKeyTree(HKEY_LOCAL_MACHINE, "SYSTEM\\ControlSet001\\Services\\other"),
              ERROR_ACCESS_DENIED);
    // A refused delete changes nothing: the value in the key above the held one is still there.
    EXPECT_EQ(Get(HKEY_LOCAL_MACHINE, "SYSTEM\\ControlSet001\\Services\\other", "kept").data, Bytes("y"));
    // The handle must go first, so that the next refusal can only be due to the read-only mark.
    store.RegCloseKey(held);
    store.SetHiveReadOnly(HKEY_LOCAL_MACHINE, true);
    EXPECT_EQ(store.DeleteKeyTree(HKEY_LOCAL_MACHINE, "SYSTEM\\ControlSet001\\Services\\other"),
              ERROR_ACCESS_DENIED);
    store.SetHiveReadOnly(HKEY_LOCAL_MACHINE, false);
    // The same call succeeds once the handle is closed and the mark lifted, which ties the two
    // refusals to those causes.
    EXPECT_EQ(store.DeleteKeyTree(HKEY_LOCAL_MACHINE, "SYSTEM\\ControlSet001\\Services\\other"),
              ERROR_SUCCESS);
    EXPECT_EQ(Get(HKEY_LOCAL_MACHINE, "SYSTEM\\ControlSet001\\Services\\other", "kept").code,
              ERROR_FILE_NOT_FOUND);
}

TEST_F(StoreTest, SubKeyPathSyntax) {
    struct Case {
        const char* path;
        long expected;
    };
    // Each pair of backslashes in the source stands for one in the path. A single one at the end
    // is accepted, while one at the start or two in a row are a syntax error.
    // "SOFTWARE\\Missing\\" has correct syntax, so it fails only because the key does not exist.
    const Case cases[] = {
        {"", ERROR_SUCCESS}, // the root itself
        {"SOFTWARE", ERROR_SUCCESS},
        {"SOFTWARE\\", ERROR_SUCCESS},
        {"SOFTWARE\\Microsoft\\", ERROR_SUCCESS},
        {"\\SOFTWARE", ERROR_INVALID_PARAMETER},
        {"\\", ERROR_INVALID_PARAMETER},
        {"SOFTWARE\\\\Microsoft", ERROR_INVALID_PARAMETER},
        {"SOFTWARE\\\\", ERROR_INVALID_PARAMETER},
        {"SOFTWARE\\Missing\\", ERROR_FILE_NOT_FOUND},
    };
    for (const Case& c : cases) {
        HKEY key = 0;
        EXPECT_EQ(Open(HKEY_LOCAL_MACHINE, c.path, KEY_READ, key), c.expected) << c.path;
        // A failed open must leave the handle at 0, so a caller can tell by the handle alone
        // whether there is something to close.
        if (c.expected == ERROR_SUCCESS)
            EXPECT_NE(key, 0u) << c.path;
        else
            EXPECT_EQ(key, 0u) << c.path;
        // For the failed rows this passes 0, which the store refuses with a code and nothing more;
        // the result does not matter here.
        store.RegCloseKey(key);
    }
    // Creating with a bad path makes nothing, not even the good part before the fault.
    HKEY key = 0;
    // The path has an empty name between "Fresh" and "Key". It has to be checked as a whole before
    // the first key is made, or "Fresh" would remain.
    EXPECT_EQ(store.RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Fresh\\\\Key", 0, KEY_WRITE, key),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(Open(HKEY_LOCAL_MACHINE, "Fresh", KEY_READ, key), ERROR_FILE_NOT_FOUND);
    // The limit for a single key name lies between these two calls: 256 characters are refused and
    // 255 are accepted.
    EXPECT_EQ(store.RegCreateKeyEx(HKEY_LOCAL_MACHINE, std::string(256, 'k'), 0, KEY_WRITE, key),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(store.RegCreateKeyEx(HKEY_LOCAL_MACHINE, std::string(255, 'k'), 0, KEY_WRITE, key),
              ERROR_SUCCESS);
    store.RegCloseKey(key);
}

TEST_F(StoreTest, EmptySubKeyAndRootHandlesReachTheRootKey) {
    // A value set through the root constant itself is seen through an opened root handle.
    ASSERT_EQ(store.RegSetValueEx(HKEY_CURRENT_USER, "AtRoot", REG_SZ, Bytes("top")), ERROR_SUCCESS);
    HKEY key = 0;
    // An empty path still gives out a handle of its own, different from the root constant, and
    // that handle has to be closed like any other.
    ASSERT_EQ(Open(HKEY_CURRENT_USER, "", KEY_READ, key), ERROR_SUCCESS);
    EXPECT_NE(key, HKEY_CURRENT_USER);
    std::uint32_t type = 0, size = 0;
    std::vector<std::uint8_t> data;
    EXPECT_EQ(store.RegQueryValueEx(key, "atroot", type, data, 16, size), ERROR_SUCCESS);
    EXPECT_EQ(data, Bytes("top"));
    EXPECT_EQ(store.RegCloseKey(key), ERROR_SUCCESS);
    EXPECT_EQ(store.RegCloseKey(HKEY_CURRENT_USER), ERROR_SUCCESS); // closing a root is harmless
    // The root still answers after being closed, so code that closes whatever key it was given may
    // do so with a root too.
    EXPECT_EQ(store.RegQueryValueEx(HKEY_CURRENT_USER, "AtRoot", type, data, 16, size), ERROR_SUCCESS);
}

TEST_F(StoreTest, HandlesAreSmallNumbersThatCloseOnce) {
    // Opening one key twice gives two separate handles, each with its own life.
    const HKEY a = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\A");
    const HKEY b = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\A");
    EXPECT_NE(a, b);
    for (HKEY h : {a, b}) {
        EXPECT_NE(h, 0u);
        // The predefined roots start at this number. Handles that stay below it cannot be mistaken
        // for a root.
        EXPECT_LT(h, HKEY_CLASSES_ROOT);
    }
    // A sub-key opened relative to a handle.
    HKEY sub = 0;
    EXPECT_EQ(store.RegCreateKeyEx(a, "Sub", 0, KEY_WRITE, sub), ERROR_SUCCESS);
    // The full path in lower case finds the key that was made relative to the handle, so both ways
    // lead to the same place.
    EXPECT_EQ(Open(HKEY_LOCAL_MACHINE, "software\\a\\sub", KEY_READ, sub), ERROR_SUCCESS);
    store.RegCloseKey(sub);

    EXPECT_EQ(store.RegCloseKey(a), ERROR_SUCCESS);
    // The number is not valid any more after the first close, so a double close is reported
    // instead of hitting another key.
    EXPECT_EQ(store.RegCloseKey(a), ERROR_INVALID_HANDLE);
    // The other handle to the same key still works.
    EXPECT_EQ(store.RegSetValueEx(b, "v", REG_SZ, Bytes("1")), ERROR_SUCCESS);
    EXPECT_EQ(store.RegCloseKey(b), ERROR_SUCCESS);
}

TEST_F(StoreTest, UnknownOrClosedHandlesAreRefused) {
    const HKEY closed = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Closed");
    store.RegCloseKey(closed);
    // The list holds zero, a handle that was valid until it was closed, and numbers the store did
    // not give out in this test, some of them as high as the roots.
    for (HKEY bad : {HKEY{0}, closed, HKEY{12345}, HKEY{0x80000007}, HKEY{0xFFFFFFFF}}) {
        SCOPED_TRACE(bad);
        HKEY key = 0;
        std::uint32_t type = 0, size = 0;
        std::vector<std::uint8_t> data;
        // The empty path needs no lookup of a key, yet the handle is still checked first.
        EXPECT_EQ(store.RegOpenKeyEx(bad, "", KEY_READ, key), ERROR_INVALID_HANDLE);
        EXPECT_EQ(store.RegCreateKeyEx(bad, "x", 0, KEY_WRITE, key), ERROR_INVALID_HANDLE);
        EXPECT_EQ(store.RegQueryValueEx(bad, "v", type, data, 10, size), ERROR_INVALID_HANDLE);
        EXPECT_EQ(store.RegSetValueEx(bad, "v", REG_SZ, Bytes("x")), ERROR_INVALID_HANDLE);
        EXPECT_EQ(store.RegDeleteValue(bad, "v"), ERROR_INVALID_HANDLE);
        EXPECT_EQ(store.RegCloseKey(bad), ERROR_INVALID_HANDLE);
    }
}

TEST_F(StoreTest, RightsOfAHandleAreChecked) {
    Set(HKEY_LOCAL_MACHINE, "SOFTWARE\\Rights", "v", REG_SZ, Bytes("x"));
    HKEY readOnly = 0, writeOnly = 0;
    ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Rights", KEY_READ, readOnly), ERROR_SUCCESS);
    // Write access does not include read access. The rights belong to the handle, so two handles
    // to the same key can differ.
    ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Rights", KEY_WRITE, writeOnly), ERROR_SUCCESS);
    EXPECT_EQ(store.RegSetValueEx(readOnly, "v", REG_SZ, Bytes("y")), ERROR_ACCESS_DENIED);
    EXPECT_EQ(store.RegDeleteValue(readOnly, "v"), ERROR_ACCESS_DENIED);
    std::uint32_t type = 0, size = 0;
    std::vector<std::uint8_t> data;
    EXPECT_EQ(store.RegQueryValueEx(writeOnly, "v", type, data, 10, size), ERROR_ACCESS_DENIED);
    // The refused write and delete must have left the value alone; a new handle reads it to make
    // sure.
    EXPECT_EQ(Get(HKEY_LOCAL_MACHINE, "SOFTWARE\\Rights", "v").data, Bytes("x"));

    // The name is matched without case here as well. The second delete finds nothing, which shows
    // that the first one really removed the value.
    EXPECT_EQ(store.RegDeleteValue(writeOnly, "V"), ERROR_SUCCESS);
    EXPECT_EQ(store.RegDeleteValue(writeOnly, "v"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(Get(HKEY_LOCAL_MACHINE, "SOFTWARE\\Rights", "v").code, ERROR_FILE_NOT_FOUND);
    store.RegCloseKey(readOnly);
    store.RegCloseKey(writeOnly);
}

TEST_F(StoreTest, ValueLongerThanTheBufferGivesMoreData) {
    struct Case {
        std::size_t stored;
        std::uint32_t capacity;
        long expected;
    };
    // The limit is inclusive: 10 bytes fit into 10, 11 do not, and an empty value fits even into
    // no space.
    const Case cases[] = {
        {10, 10, ERROR_SUCCESS}, {11, 10, ERROR_MORE_DATA},     {0, 0, ERROR_SUCCESS},
        {1, 0, ERROR_MORE_DATA}, {1025, 1024, ERROR_MORE_DATA},
    };
    const HKEY key = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Sizes");
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.stored << " bytes into " << c.capacity);
        const std::vector<std::uint8_t> stored(c.stored, 0xAB);
        ASSERT_EQ(store.RegSetValueEx(key, "v", REG_BINARY, stored), ERROR_SUCCESS);
        // The size and the bytes start with leftovers on purpose. If the call did not set them,
        // 12345 or the three old bytes would show up in the checks.
        std::uint32_t type = 0, size = 12345;
        std::vector<std::uint8_t> data = {1, 2, 3};
        EXPECT_EQ(store.RegQueryValueEx(key, "v", type, data, c.capacity, size), c.expected);
        EXPECT_EQ(size, c.stored); // the size needed, also when it did not fit
        EXPECT_EQ(type, REG_BINARY);
        // A value that does not fit gives no partial data. With 11 bytes stored and room for 10,
        // the size is 11 and the bytes are empty.
        EXPECT_EQ(data, c.expected == ERROR_SUCCESS ? stored : std::vector<std::uint8_t>{});
    }
    store.RegCloseKey(key);
}

TEST_F(StoreTest, ValuesKeepTheirKindAndExactBytes) {
    // Every byte value from 0 to 255 occurs once, including zero and sequences that are not valid
    // text, so storage as a text string would be noticed.
    std::vector<std::uint8_t> allBytes(256);
    for (int i = 0; i < 256; ++i)
        allBytes[i] = static_cast<std::uint8_t>(i);
    struct Case {
        const char* name;
        std::uint32_t type;
        std::vector<std::uint8_t> data;
    };
    // The lengths 6 and 5 are passed because a string built from the bare literal would end at its
    // first NUL, as "ab" and "a". The store does not judge content by kind: a two-byte dword and
    // an unknown kind are accepted and must come back unchanged.
    const Case cases[] = {
        {"text with NUL", REG_SZ, Bytes(std::string("ab\0cd\0", 6))},
        {"text without NUL", REG_SZ, Bytes("plain")},
        {"dword", REG_DWORD, {0x05, 0x00, 0x01, 0x00}},
        {"short dword", REG_DWORD, {0x05, 0x00}},
        {"every byte", REG_BINARY, allBytes},
        {"multi", REG_MULTI_SZ, Bytes(std::string("a\0b\0\0", 5))},
        {"empty", REG_SZ, {}},
        {"unknown kind", 0x12345678u, {0xFF}},
        {"", REG_EXPAND_SZ, Bytes("%SystemRoot%")}, // the key's unnamed value
    };
    const HKEY key = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kinds");
    // The whole set is written before any of it is read, so values that overwrite each other under
    // one key would be found.
    for (const Case& c : cases)
        ASSERT_EQ(store.RegSetValueEx(key, c.name, c.type, c.data), ERROR_SUCCESS) << c.name;
    store.RegCloseKey(key);
    for (const Case& c : cases) {
        const Read read = Get(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kinds", c.name);
        EXPECT_EQ(read.code, ERROR_SUCCESS) << c.name;
        EXPECT_EQ(read.type, c.type) << c.name;
        EXPECT_EQ(read.data, c.data) << c.name;
    }
    // Writing again replaces kind and bytes.
    Set(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kinds", "dword", REG_SZ, Bytes("now text"));
    // The replaced value changes from a number to text, and its kind has to change with its bytes.
    const Read replaced = Get(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kinds", "DWORD");
    EXPECT_EQ(replaced.type, REG_SZ);
    EXPECT_EQ(replaced.data, Bytes("now text"));
}

TEST_F(StoreTest, ReadOnlyHiveRefusesEveryWriteRight) {
    Set(HKEY_LOCAL_MACHINE, "SOFTWARE\\Locked", "v", REG_SZ, Bytes("kept"));
    // This handle received its write right before the hive was marked. The later refusals through
    // it prove that the mark is checked on each write and not just when a key is opened.
    const HKEY openedBefore = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Locked", KEY_WRITE);
    store.SetHiveReadOnly(HKEY_LOCAL_MACHINE, true);

    struct Case {
        std::uint32_t sam;
        long expected;
    };
    const Case cases[] = {
        {0x2003F, ERROR_ACCESS_DENIED},
        {KEY_WRITE, ERROR_ACCESS_DENIED},
        {KEY_SET_VALUE, ERROR_ACCESS_DENIED},
        {KEY_CREATE_SUB_KEY, ERROR_ACCESS_DENIED},
        {0x40000000u, ERROR_ACCESS_DENIED}, // generic write
        {KEY_READ, ERROR_SUCCESS},
        {KEY_QUERY_VALUE, ERROR_SUCCESS},
    };
    for (const Case& c : cases) {
        HKEY key = 0;
        EXPECT_EQ(Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Locked", c.sam, key), c.expected) << std::hex << c.sam;
        // Creating a key that already exists amounts to opening it, so the codes must match those
        // of the plain open, including success for the read rights.
        EXPECT_EQ(store.RegCreateKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Locked", 0, c.sam, key), c.expected)
            << std::hex << c.sam;
        store.RegCloseKey(key);
    }
    HKEY key = 0;
    // Only read access is asked for, but making a new key changes the hive, so the call is refused
    // all the same. The open that follows confirms that nothing was made.
    EXPECT_EQ(store.RegCreateKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Locked\\New", 0, KEY_READ, key),
              ERROR_ACCESS_DENIED);
    EXPECT_EQ(Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Locked\\New", KEY_READ, key), ERROR_FILE_NOT_FOUND);
    // Neither the root nor a handle opened before the hive was marked may change it.
    EXPECT_EQ(store.RegSetValueEx(HKEY_LOCAL_MACHINE, "v", REG_SZ, Bytes("x")), ERROR_ACCESS_DENIED);
    EXPECT_EQ(store.RegSetValueEx(openedBefore, "v", REG_SZ, Bytes("changed")), ERROR_ACCESS_DENIED);
    EXPECT_EQ(store.RegDeleteValue(openedBefore, "v"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(Get(HKEY_LOCAL_MACHINE, "SOFTWARE\\Locked", "v").data, Bytes("kept"));

    // Other hives are not affected, and the mark can be lifted.
    Set(HKEY_CURRENT_USER, "Software\\Free", "v", REG_SZ, Bytes("ok"));
    store.SetHiveReadOnly(HKEY_LOCAL_MACHINE, false);
    // The old handle writes again as soon as the mark is lifted, so the mark belongs to the hive
    // and did not alter the handle's rights.
    EXPECT_EQ(store.RegSetValueEx(openedBefore, "v", REG_SZ, Bytes("changed")), ERROR_SUCCESS);
    store.RegCloseKey(openedBefore);
    // Refusals are answered by their codes alone; they are ordinary results and put nothing on the
    // stream.
    EXPECT_TRUE(diagnostics.str().empty()) << diagnostics.str();
}

} // namespace
} // namespace quenvary::platform
