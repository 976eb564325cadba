// SPDX-License-Identifier: GPL-3.0-or-later
// Listing a key's sub-keys and values, and batches of changes applied whole or not at all.
#include "platform/store/SqliteRegistry.h"

#include "platform/store/StoreTestSupport.h"

#include <gtest/gtest.h>

#include <sstream>

namespace quenvary::platform {
namespace {

using quenvary::testing::Bytes;
using Kind = RegistryChange::Kind;

// Checks how a SQLite-backed registry lists keys and values, and how ApplyChanges treats a list of
// changes as one unit. Set and Change build the changes, and Apply runs a batch that has to
// succeed. SubKeys and Values read the state back through handles of their own and turn error
// codes into text, so one comparison covers both content and failure. The last test leaves the
// store aside and checks the answer a bare RegistryApi gives to a batch.
class BatchTest : public ::testing::Test {
protected:
    // Must stay above the store, which is given its address: members are built in order of
    // declaration and destroyed in reverse.
    std::ostringstream diagnostics;
    SqliteRegistry store{{"", &diagnostics}};

    static RegistryChange Set(HKEY root, const std::string& path, const std::string& name,
                              const std::string& text) {
        return {Kind::SetValue, root, path, name, REG_SZ, Bytes(text)};
    }
    // Builds the kinds that carry no data. The default empty name suits the key kinds, while
    // DeleteValue passes one.
    static RegistryChange Change(Kind kind, HKEY root, const std::string& path,
                                 const std::string& name = "") {
        return {kind, root, path, name, REG_NONE, {}};
    }

    void Apply(const std::vector<RegistryChange>& changes) {
        std::size_t failedAt = 99;
        // A failed ASSERT returns from this helper only, so the calling test goes on with whatever
        // state the store has.
        ASSERT_EQ(store.ApplyChanges(changes, failedAt), ERROR_SUCCESS);
    }

    // Every sub-key name of a key, in the order listed, or the failing code as text.
    std::vector<std::string> SubKeys(HKEY root, const std::string& path) {
        HKEY key = 0;
        // Nothing was opened, so there is no handle to close on this path. A missing key reads as
        // "error 2", the value of ERROR_FILE_NOT_FOUND.
        if (const long code = store.RegOpenKeyEx(root, path, KEY_READ, key); code != ERROR_SUCCESS)
            return {"error " + std::to_string(code)};
        std::vector<std::string> names;
        std::string name;
        long code = ERROR_SUCCESS;
        // The code lives outside the loop so that the reason for stopping can be examined
        // afterwards.
        for (std::uint32_t i = 0; (code = store.RegEnumKeyEx(key, i, name)) == ERROR_SUCCESS; ++i)
            names.push_back(name);
        // A handle left open here would make the store refuse a later DeleteKeyTree of this key.
        store.RegCloseKey(key);
        // Running out of items is the normal end. Another code is added after the names already
        // collected, so a listing that breaks off cannot pass for a complete one.
        if (code != ERROR_NO_MORE_ITEMS)
            names.push_back("error " + std::to_string(code));
        return names;
    }

    // "name=type:bytes" of every value of a key, in the order listed.
    std::vector<std::string> Values(HKEY root, const std::string& path) {
        HKEY key = 0;
        if (const long code = store.RegOpenKeyEx(root, path, KEY_READ, key); code != ERROR_SUCCESS)
            return {"error " + std::to_string(code)};
        std::vector<std::string> values;
        std::string name;
        std::uint32_t type = 0;
        std::vector<std::uint8_t> data;
        long code = ERROR_SUCCESS;
        // Building the text from the byte range keeps zero bytes inside the data, which a C string
        // would cut off.
        for (std::uint32_t i = 0; (code = store.RegEnumValue(key, i, name, type, data)) == ERROR_SUCCESS; ++i)
            values.push_back(name + "=" + std::to_string(type) + ":" + std::string(data.begin(), data.end()));
        store.RegCloseKey(key);
        if (code != ERROR_NO_MORE_ITEMS)
            values.push_back("error " + std::to_string(code));
        return values;
    }
};

TEST_F(BatchTest, ListsSubKeysAndValuesByNameWithoutCaseAndEndsWithNoMoreItems) {
    // The changes are given out of name order, and T itself is never created explicitly: a change
    // creates the missing parents in its path. For gamma\deeper that includes gamma, and listing T
    // shows only this direct child.
    Apply({Change(Kind::CreateKey, HKEY_CURRENT_USER, "T\\beta"),
           Change(Kind::CreateKey, HKEY_CURRENT_USER, "T\\Alpha"),
           Change(Kind::CreateKey, HKEY_CURRENT_USER, "T\\gamma\\deeper"),
           Set(HKEY_CURRENT_USER, "T", "b", std::string("x\0y", 3)),
           Set(HKEY_CURRENT_USER, "T", "", "default"), Set(HKEY_CURRENT_USER, "T", "A", "")});
    EXPECT_EQ(SubKeys(HKEY_CURRENT_USER, "T"), (std::vector<std::string>{"Alpha", "beta", "gamma"}));
    EXPECT_EQ(SubKeys(HKEY_CURRENT_USER, "T\\Alpha"), std::vector<std::string>{});
    // The unnamed value sorts first and A keeps its empty data. The length 7 is four characters
    // for "b=1:" plus x, a zero byte and y.
    EXPECT_EQ(Values(HKEY_CURRENT_USER, "T"),
              (std::vector<std::string>{"=1:default", "A=1:", std::string("b=1:x\0y", 7)}));
}

TEST_F(BatchTest, ListingNeedsTheRightsOfTheHandle) {
    Apply({Set(HKEY_CURRENT_USER, "T\\child", "v", "1")});
    HKEY key = 0;
    // The right to set values is enough to open the key but permits neither listing.
    ASSERT_EQ(store.RegOpenKeyEx(HKEY_CURRENT_USER, "T", KEY_SET_VALUE, key), ERROR_SUCCESS);
    std::string name;
    std::uint32_t type = 0;
    std::vector<std::uint8_t> data;
    EXPECT_EQ(store.RegEnumKeyEx(key, 0, name), ERROR_ACCESS_DENIED);
    // T has no values of its own, so this also shows that the rights are checked before the index;
    // otherwise the answer would be that there are no more items.
    EXPECT_EQ(store.RegEnumValue(key, 0, name, type, data), ERROR_ACCESS_DENIED);
    store.RegCloseKey(key);
    // Once closed, the handle is reported as invalid and no longer as lacking a right.
    EXPECT_EQ(store.RegEnumKeyEx(key, 0, name), ERROR_INVALID_HANDLE);
}

TEST_F(BatchTest, ChangesApplyInOrderAndDeletingWhatIsNotThereIsNoError) {
    // The order decides the outcome. Deleting T\OLD removes T\old and its inner key despite the
    // different case, and the next change creates T\old anew with one value; the other way round,
    // that value would be lost. GONE likewise removes the value gone, and the last three deletions
    // find nothing and still succeed.
    Apply({Set(HKEY_CURRENT_USER, "T\\old\\inner", "v", "1"), Set(HKEY_CURRENT_USER, "T", "gone", "1"),
           Change(Kind::DeleteKeyTree, HKEY_CURRENT_USER, "T\\OLD"),
           Set(HKEY_CURRENT_USER, "T\\old", "again", "2"),
           Change(Kind::DeleteValue, HKEY_CURRENT_USER, "T", "GONE"),
           Change(Kind::DeleteValue, HKEY_CURRENT_USER, "T", "never there"),
           Change(Kind::DeleteValue, HKEY_CURRENT_USER, "T\\no such key", "v"),
           Change(Kind::DeleteKeyTree, HKEY_CURRENT_USER, "T\\no such key")});
    EXPECT_EQ(SubKeys(HKEY_CURRENT_USER, "T\\old"), std::vector<std::string>{});
    EXPECT_EQ(Values(HKEY_CURRENT_USER, "T\\old"), std::vector<std::string>{"again=1:2"});
    EXPECT_EQ(Values(HKEY_CURRENT_USER, "T"), std::vector<std::string>{});
    // Deleting below a missing key does not create that key.
    EXPECT_EQ(SubKeys(HKEY_CURRENT_USER, "T\\no such key"), std::vector<std::string>{"error 2"});
}

TEST_F(BatchTest, ARefusedChangeLeavesEveryHiveAsItWas) {
    Apply({Set(HKEY_CURRENT_USER, "T", "kept", "before"),
           Set(HKEY_LOCAL_MACHINE, "SOFTWARE\\T", "kept", "before")});
    HKEY held = 0;
    // The handle is on the inner key, yet it also protects Held above it from deletion. It has to
    // stay open until the loop is done, or the first case would not be refused.
    ASSERT_EQ(store.RegCreateKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Held\\inner", 0, KEY_READ, held),
              ERROR_SUCCESS);

    // Each refusal has its own cause and code. The doubled separator in SOFTWARE\\T leaves an
    // empty name between the two, and 16384 characters is one more than Windows allows for a value
    // name.
    const struct {
        const char* what;
        RegistryChange refused;
        long code;
    } cases[] = {
        {"a key a handle holds", Change(Kind::DeleteKeyTree, HKEY_LOCAL_MACHINE, "SOFTWARE\\Held"),
         ERROR_ACCESS_DENIED},
        {"a whole hive", Change(Kind::DeleteKeyTree, HKEY_LOCAL_MACHINE, ""), ERROR_ACCESS_DENIED},
        {"an empty name in the path", Set(HKEY_LOCAL_MACHINE, "SOFTWARE\\\\T", "v", "x"),
         ERROR_INVALID_PARAMETER},
        {"an over-long value name", Set(HKEY_LOCAL_MACHINE, "SOFTWARE\\T", std::string(16384, 'n'), "x"),
         ERROR_INVALID_PARAMETER},
        {"not a root", Set(12345, "T", "v", "x"), ERROR_INVALID_HANDLE},
    };
    for (const auto& c : cases) {
        // Three valid changes in two hives come before the refused one at index 3, and another
        // valid one follows. The first three must therefore be undone and the last must never take
        // effect.
        const std::vector<RegistryChange> batch = {
            Set(HKEY_CURRENT_USER, "T", "kept", "after"), Set(HKEY_CURRENT_USER, "T\\new", "v", "x"),
            Change(Kind::DeleteValue, HKEY_LOCAL_MACHINE, "SOFTWARE\\T", "kept"), c.refused,
            Set(HKEY_CURRENT_USER, "T", "last", "x")};
        // 99 lies outside the batch, so the 3 expected below can only come from ApplyChanges.
        std::size_t failedAt = 99;
        EXPECT_EQ(store.ApplyChanges(batch, failedAt), c.code) << c.what;
        EXPECT_EQ(failedAt, 3u) << c.what;
        // These checks also prepare the next case, which relies on finding the same starting
        // state.
        EXPECT_EQ(Values(HKEY_CURRENT_USER, "T"), std::vector<std::string>{"kept=1:before"}) << c.what;
        EXPECT_EQ(SubKeys(HKEY_CURRENT_USER, "T"), std::vector<std::string>{}) << c.what;
        EXPECT_EQ(Values(HKEY_LOCAL_MACHINE, "SOFTWARE\\T"), std::vector<std::string>{"kept=1:before"})
            << c.what;
    }
    store.RegCloseKey(held);
}

TEST_F(BatchTest, AReadOnlyHiveRefusesTheWholeBatch) {
    // Only one of the two hives is made read-only; the other could take its change on its own.
    store.SetHiveReadOnly(HKEY_LOCAL_MACHINE, true);
    std::size_t failedAt = 99;
    EXPECT_EQ(store.ApplyChanges(
                  {Set(HKEY_CURRENT_USER, "T", "v", "x"), Set(HKEY_LOCAL_MACHINE, "T", "v", "x")}, failedAt),
              ERROR_ACCESS_DENIED);
    // The change at index 0 was acceptable, but it is undone with the rest: T does not exist
    // afterwards.
    EXPECT_EQ(failedAt, 1u);
    EXPECT_EQ(SubKeys(HKEY_CURRENT_USER, "T"), std::vector<std::string>{"error 2"});
}

// Minimal does not override ApplyChanges, so the calls below reach the inherited one. Its own
// methods mostly report success, so a refusal cannot stem from them.
TEST(RegistryBatchDefault, ABackendWithoutTransactionsRefusesAnyChange) {
    // The interface's own answer, as a stand-in backend gets it.
    class Minimal final : public RegistryApi {
    public:
        long RegOpenKeyEx(HKEY, const std::string&, std::uint32_t, HKEY&) override { return ERROR_SUCCESS; }
        long RegCreateKeyEx(HKEY, const std::string&, std::uint32_t, std::uint32_t, HKEY&) override {
            return ERROR_SUCCESS;
        }
        long RegQueryValueEx(HKEY, const std::string&, std::uint32_t&, std::vector<std::uint8_t>&,
                             std::uint32_t, std::uint32_t&) override {
            return ERROR_FILE_NOT_FOUND;
        }
        long RegSetValueEx(HKEY, const std::string&, std::uint32_t,
                           const std::vector<std::uint8_t>&) override {
            // Counts the writes, to show that the batch was not carried out one change at a time
            // before it was refused.
            ++sets;
            return ERROR_SUCCESS;
        }
        long RegDeleteValue(HKEY, const std::string&) override { return ERROR_SUCCESS; }
        long RegCloseKey(HKEY) override { return ERROR_SUCCESS; }
        int sets = 0;
    } minimal;
    std::size_t failedAt = 99;
    EXPECT_EQ(
        minimal.ApplyChanges({{Kind::SetValue, HKEY_CURRENT_USER, "T", "v", REG_SZ, Bytes("x")}}, failedAt),
        ERROR_CALL_NOT_IMPLEMENTED);
    EXPECT_EQ(minimal.sets, 0);
    // An empty batch asks for nothing, so it succeeds even where changes are not supported.
    EXPECT_EQ(minimal.ApplyChanges({}, failedAt), ERROR_SUCCESS);
}

} // namespace
} // namespace quenvary::platform
