// SPDX-License-Identifier: GPL-3.0-or-later
#include "SimTestMachine.h"
#include "platform/store/SqliteRegistry.h"

#include <QCoreApplication>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

using namespace quenvary::platform;
using simtest::Machine;

namespace {

// Gathers all that one registry read gives back, so that a test can compare status, kind, length
// and bytes separately.
struct Read {
    long status = -1;
    std::uint32_t type = 0;
    std::uint32_t size = 0;
    std::vector<std::uint8_t> data;
};

// Opens the key for reading, queries one value and closes the key again, so callers never hold a
// handle. The capacity is the room offered to the query, and its default of 1024 is small enough
// for the test of oversized values to exceed.
Read ReadValue(RegistryApi& reg, HKEY root, const std::string& subKey, const std::string& name,
               std::uint32_t capacity = 1024) {
    Read r;
    HKEY key = 0;
    r.status = reg.RegOpenKeyEx(root, subKey, KEY_READ, key);
    // When the key cannot be opened there is no handle to close, and type, size and data keep
    // their initial values. The status is then that of the open and not of a query.
    if (r.status != ERROR_SUCCESS)
        return r;
    r.status = reg.RegQueryValueEx(key, name, r.type, r.data, capacity, r.size);
    // The key is closed whether or not the query succeeded, and the status kept in r is still the
    // query's.
    reg.RegCloseKey(key);
    return r;
}

// Copies the whole string, including any NUL inside it, and adds none. A caller who wants the
// terminator has to pass a length one above the number of characters, as in std::string("1", 2).
std::vector<std::uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

// Stands in for a person at real dialogs. It answers No, which differs from the Yes that the
// simulation gives to a Yes/No box by itself, so the answer shows who gave it.
class FakeDialogs final : public DialogApi {
public:
    int asked = 0;
    MessageBoxResult MessageBox(const std::string&, const std::string&, MessageBoxButtons,
                                MessageBoxIcon) override {
        ++asked;
        return MessageBoxResult::No;
    }
};

} // namespace

// The seed uses each way of writing a value: plain text and plain numbers take the kind from their
// JSON type, while objects name the kind and give hex or text. Reading back checks the bytes,
// since the differences lie in terminators and byte order.
TEST(SimRegistry, SeedKeepsEachValuesKindAndExactBytes) {
    // Two digits make one byte, so 4000 digits give 2000 bytes, more than the 1024 that ReadValue
    // offers by default.
    const std::string big(4000, 'a'); // 2000 bytes of hex digits
    auto sim = Machine("", R"("registry": {
        "HKLM\\Software\\Test": {
            "text": "C:\\WINDOWS",
            "noNul": {"type": "REG_SZ", "hex": "41 42 43"},
            "number": 65541,
            "expand": {"type": "REG_EXPAND_SZ", "text": "%SystemRoot%"},
            "big": {"type": 3, "hex": ")" +
                               big + R"("},
            "": "default value"
        },
        "HKEY_CURRENT_USER\\Empty\\Key": {}
    })");
    RegistryApi& reg = sim->registry();
    // The number 65541 is 0x00010005 and is stored lowest byte first, as 05 00 01 00. Text gains a
    // terminator, so the 12 characters of %SystemRoot% become 13 bytes and stay unexpanded. Hex is
    // taken as it stands: the three bytes 41 42 43 get no terminator even though the kind is
    // REG_SZ.
    const struct {
        const char* name;
        std::uint32_t type;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"text", REG_SZ, Bytes(std::string("C:\\WINDOWS", 11))}, // stored with its NUL
        {"NONUL", REG_SZ, Bytes("ABC")},                         // names compare without case
        {"number", REG_DWORD, {0x05, 0x00, 0x01, 0x00}},
        {"expand", REG_EXPAND_SZ, Bytes(std::string("%SystemRoot%", 13))},
        {"", REG_SZ, Bytes(std::string("default value", 14))},
    };
    for (const auto& c : cases) {
        // The key was seeded as Software\Test, so this spelling also checks that key paths are
        // compared without case.
        const Read r = ReadValue(reg, HKEY_LOCAL_MACHINE, "SOFTWARE\\test", c.name);
        EXPECT_EQ(r.status, ERROR_SUCCESS) << c.name;
        EXPECT_EQ(r.type, c.type) << c.name;
        EXPECT_EQ(r.data, c.bytes) << c.name;
        EXPECT_EQ(r.size, c.bytes.size()) << c.name;
    }

    // A value larger than the caller's buffer says how much it needs.
    const Read big1024 = ReadValue(reg, HKEY_LOCAL_MACHINE, "SOFTWARE\\test", "big");
    EXPECT_EQ(big1024.status, ERROR_MORE_DATA);
    // The full length is reported although the data did not fit, so that a caller can ask again
    // with enough room.
    EXPECT_EQ(big1024.size, 2000u);
    // A buffer of exactly the needed size is enough, so the limit is inclusive.
    EXPECT_EQ(ReadValue(reg, HKEY_LOCAL_MACHINE, "SOFTWARE\\test", "big", 2000).data.size(), 2000u);

    HKEY key = 0;
    // An entry with no values still creates its key.
    EXPECT_EQ(reg.RegOpenKeyEx(HKEY_CURRENT_USER, "Empty\\Key", KEY_READ, key), ERROR_SUCCESS);
    reg.RegCloseKey(key);
}

TEST(SimRegistry, ReadOnlyHiveCanBeReadButNotChanged) {
    auto sim =
        Machine("", R"("registry": {"HKLM\\Software\\Locked": {"v": "1"}}, "readOnlyHives": ["HKLM"])");
    RegistryApi& reg = sim->registry();
    EXPECT_EQ(ReadValue(reg, HKEY_LOCAL_MACHINE, "Software\\Locked", "v").status, ERROR_SUCCESS);
    HKEY key = 0;
    // The refusal comes when the key is opened with more than read access, before any write is
    // tried. The same key has just been opened with KEY_READ.
    EXPECT_EQ(reg.RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Locked", 0x2003F, key), ERROR_ACCESS_DENIED);
    // Other hives stay writable.
    ASSERT_EQ(reg.RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Free", REG_OPTION_NON_VOLATILE, 0x2003F, key),
              ERROR_SUCCESS);
    // The length 2 takes in the terminator after the single character.
    EXPECT_EQ(reg.RegSetValueEx(key, "v", REG_SZ, Bytes(std::string("1", 2))), ERROR_SUCCESS);
    reg.RegCloseKey(key);
}

// Scripted answers are used up in the order they were added, one for each box. When none is left
// the box's first button answers: Yes for YesNo and Ok for Ok.
TEST(SimDialogs, ScriptedAnswersComeFirstThenTheFirstButton) {
    auto sim = Machine("");
    DialogApi& d = sim->dialogs();
    sim->ScriptAnswer(MessageBoxResult::No);
    sim->ScriptAnswer(MessageBoxResult::Yes);
    EXPECT_EQ(d.MessageBox("End it?", "Quenvary", MessageBoxButtons::YesNo, MessageBoxIcon::Question),
              MessageBoxResult::No);
    EXPECT_EQ(d.MessageBox("And this?", "Quenvary", MessageBoxButtons::YesNo, MessageBoxIcon::Question),
              MessageBoxResult::Yes);
    // Both scripted answers are spent by now, so this Yes is the default.
    EXPECT_EQ(d.MessageBox("Again?", "Q", MessageBoxButtons::YesNo, MessageBoxIcon::None),
              MessageBoxResult::Yes);
    EXPECT_EQ(d.MessageBox("line one\r\nline two", "Error", MessageBoxButtons::Ok, MessageBoxIcon::Critical),
              MessageBoxResult::Ok);

    const auto& shown = sim->messageBoxes();
    // Boxes are recorded whether a script or the default answered them. The size is asserted first
    // because the lines below index up to 3.
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[0].text, "End it?");
    EXPECT_EQ(shown[3].text, "line one\r\nline two");
    EXPECT_EQ(shown[3].title, "Error");
    EXPECT_EQ(shown[3].buttons, MessageBoxButtons::Ok);
    EXPECT_EQ(shown[3].icon, MessageBoxIcon::Critical);
}

// The order of answers is script first, then the dialogs that were handed in.
TEST(SimDialogs, InteractiveMachineAsksRealDialogsAfterTheScript) {
    auto sim = Machine("");
    FakeDialogs person;
    // The fake is a local object passed by address, so it stays the test's own and has to exist
    // for as long as boxes may be shown.
    sim->SetInteractive(&person);
    sim->ScriptAnswer(MessageBoxResult::Yes);
    EXPECT_EQ(sim->dialogs().MessageBox("a", "t", MessageBoxButtons::YesNo, MessageBoxIcon::None),
              MessageBoxResult::Yes);
    // The scripted answer must keep the real dialogs from being asked at all.
    EXPECT_EQ(person.asked, 0);
    // Only the fake can have given this No, since the first button of the box is Yes.
    EXPECT_EQ(sim->dialogs().MessageBox("b", "t", MessageBoxButtons::YesNo, MessageBoxIcon::None),
              MessageBoxResult::No);
    EXPECT_EQ(person.asked, 1);
    EXPECT_EQ(sim->messageBoxes().size(), 2u);
}

// The second half runs in a child process, because an interactive exit ends the process. Setting a
// null dialog pointer is enough to make the run interactive. Standard error is fully buffered
// there, so "last words" stays in the buffer until something flushes it, and the exact pattern
// shows that the exit did so and that "never" was not reached. The buffer is static because the
// stream still uses it while the process ends. If the exit returned, the abort would end the child
// without code 3.
TEST(SimWindows, ExitIsRecordedInTestsAndEndsAnInteractiveRun) {
    auto sim = Machine("");
    EXPECT_FALSE(sim->windows().HasExited());
    // Without SetInteractive this call returns and only stores the code, so the lines after it can
    // run.
    sim->windows().ExitProcess(7);
    EXPECT_EQ(sim->exitCode(), std::optional<int>(7));
    EXPECT_TRUE(sim->windows().HasExited());

    // A person's run ends at once, and what was written before still reaches the terminal.
    EXPECT_EXIT(
        {
            auto run = Machine("");
            run->SetInteractive(nullptr);
            static char buffer[256];
            std::setvbuf(stderr, buffer, _IOFBF, sizeof buffer);
            std::fputs("last words", stderr);
            run->windows().ExitProcess(3);
            std::fputs("never", stderr);
            std::fflush(stderr);
            std::abort();
        },
        ::testing::ExitedWithCode(3), "^last words$");
}

TEST(SimClock, PumpRunsPendingEvents) {
    auto sim = Machine("");
    sim->clock().PumpMessages(); // no application object: only counted
    // QCoreApplication keeps references to argc and argv, so these locals are declared before it
    // and outlive it.
    int argc = 1;
    char name[] = "sim_tests";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    bool ran = false;
    // A timer of 0 only queues the call. It runs when events are next processed, so ran stays
    // false until the pump.
    QTimer::singleShot(0, [&] { ran = true; });
    sim->clock().PumpMessages();
    EXPECT_TRUE(ran);
    // The first pump, made before an application object existed, counts as well.
    EXPECT_EQ(sim->pumpCount(), 2);
}

TEST(SimShell, CallsAreRecordedAndSucceed) {
    auto sim = Machine("");
    // On Windows a result above 32 means that ShellExecute succeeded, and 42 meets that.
    EXPECT_EQ(sim->shell().ShellExecute("open", "http://example.test/?fname=a.exe", "", "", SW_SHOWNORMAL),
              42);
    ASSERT_EQ(sim->shellCalls().size(), 1u);
    EXPECT_EQ(sim->shellCalls()[0].file, "http://example.test/?fname=a.exe");
    EXPECT_EQ(sim->shellCalls()[0].verb, "open");
    EXPECT_EQ(sim->shellCalls()[0].showCommand, SW_SHOWNORMAL);
}

// The fixture may write a drive as "C" or "d:", while callers pass a root such as "D:\". Both come
// down to the letter, and an unlisted letter or an empty root gives no value.
TEST(SimSystem, DrivesAreFoundByTheirLetterInEitherCase) {
    auto sim = Machine("", R"("drives": {"C": {"totalBytes": 2000, "totalFreeBytes": 500},
                                         "d:": {"totalBytes": 10, "totalFreeBytes": 10}})");
    const struct {
        const char* root;
        std::optional<std::uint64_t> total;
    } cases[] = {{"C:\\", 2000}, {"c:\\", 2000}, {"D:\\", 10}, {"E:\\", std::nullopt}, {"", std::nullopt}};
    for (const auto& c : cases) {
        const auto space = sim->system().GetDiskFreeSpaceEx(c.root);
        // This stops the test when only one side has a value, so both optionals can be read below
        // once space is known to be set.
        ASSERT_EQ(space.has_value(), c.total.has_value()) << c.root;
        if (space) {
            EXPECT_EQ(space->totalBytes, *c.total) << c.root;
        }
    }
}

TEST(SimFiles, ExistenceIgnoresLetterCase) {
    auto sim = Machine("", R"("drives": {"C": {"totalBytes": 1, "totalFreeBytes": 1}},
                             "files": {"C:\\WINDOWS\\win.ini": "[Mail]\r\nMAPI=1\r\n",
                                       "C:\\Data\\blob.bin": {"base64": "AAEC"}})");
    const struct {
        const char* path;
        bool exists;
    } cases[] = {
        {"C:\\WINDOWS\\win.ini", true},
        {"c:\\windows\\WIN.INI", true},
        {"C:/Windows/win.ini", true},
        {"C:\\WINDOWS", true},
        {"C:\\WINDOWS\\", true},
        {"C:\\", true},
        {"C:\\WIN", false},
        {"C:\\WINDOWS\\win.in", false},
        {"D:\\", false},
        {"XYZ", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sim->files().FileExists(c.path), c.exists) << c.path;
    // The base64 text must come out as raw bytes. The explicit length of 3 is needed because the
    // first byte is a NUL, at which a plain literal would end.
    EXPECT_EQ(sim->machine().files.at("C:\\Data\\blob.bin"), std::string("\x00\x01\x02", 3));
}

TEST(SimFiles, ProfileWritesEditOrCreateTheFile) {
    auto sim = Machine("", R"("files": {"C:\\WINDOWS\\win.ini": "[Mail]\r\nMAPI=1\r\n"})");
    FileApi& files = sim->files();
    // Section, key and path are all spelt in another case than in the file, and still the existing
    // line is edited. An empty value keeps the key and leaves nothing after the equals sign.
    EXPECT_TRUE(files.WritePrivateProfileString("mail", "mapi", "", "c:\\windows\\WIN.INI"));
    // The file keeps its first name and the key its first spelling, so the lookup by the seeded
    // path still works.
    EXPECT_EQ(sim->machine().files.at("C:\\WINDOWS\\win.ini"), "[Mail]\r\nMAPI=\r\n");

    EXPECT_FALSE(files.FileExists("C:\\new.ini"));
    // Writing to a file that does not exist creates it together with the section, using CR LF line
    // ends.
    EXPECT_TRUE(files.WritePrivateProfileString("s", "k", "v", "C:\\new.ini"));
    EXPECT_TRUE(files.FileExists("C:\\NEW.INI"));
    EXPECT_EQ(sim->machine().files.at("C:\\new.ini"), "[s]\r\nk=v\r\n");

    // A line break in the value would spill into a second line of the file, so the write is
    // refused. An empty path is refused as well, and the check below shows that the file was left
    // as it was.
    EXPECT_FALSE(files.WritePrivateProfileString("s", "k", "two\nlines", "C:\\new.ini"));
    EXPECT_FALSE(files.WritePrivateProfileString("s", "k", "v", ""));
    EXPECT_EQ(sim->machine().files.at("C:\\new.ini"), "[s]\r\nk=v\r\n");
}

TEST(SimRegistry, StoreInAFolderOutlivesTheMachine) {
    const std::string dir = std::string(QUENVARY_BINARY_DIR) + "/sim-registry-test";
    // Leftovers from a broken-off run would make "kept" appear without having been written in this
    // one.
    std::filesystem::remove_all(dir);
    const std::string extra = R"("registry": {"HKLM\\Software\\Seeded": {"v": "from fixture"}})";
    {
        // The inner block destroys the first machine before the second opens the same folder, so
        // the second can know only what was stored there.
        auto sim = quenvary::platform::SimPlatform::FromJson(simtest::MachineJson("", extra), dir);
        HKEY key = 0;
        // The fixture has already made this key, so creating it here opens the existing one and
        // must succeed.
        ASSERT_EQ(sim->registry().RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\Seeded",
                                                 REG_OPTION_NON_VOLATILE, 0x2003F, key),
                  ERROR_SUCCESS);
        sim->registry().RegSetValueEx(key, "v", REG_SZ, Bytes(std::string("changed", 8)));
        sim->registry().RegSetValueEx(key, "kept", REG_SZ, Bytes(std::string("written", 8)));
        sim->registry().RegCloseKey(key);
    }
    EXPECT_FALSE(std::filesystem::is_empty(dir));
    auto again = quenvary::platform::SimPlatform::FromJson(simtest::MachineJson("", extra), dir);
    // What the program wrote stays; the fixture's values are the machine's state at start.
    EXPECT_EQ(ReadValue(again->registry(), HKEY_LOCAL_MACHINE, "Software\\Seeded", "kept").data,
              Bytes(std::string("written", 8)));
    // The seed is applied again at every start, so it replaces the "changed" written by the first
    // machine, while "kept" is not in the seed and survives.
    EXPECT_EQ(ReadValue(again->registry(), HKEY_LOCAL_MACHINE, "Software\\Seeded", "v").data,
              Bytes(std::string("from fixture", 13)));
    std::filesystem::remove_all(dir);
}

// The fixture names the key under CurrentControlSet and the test looks for it under ControlSet001,
// so the removal has to reach the key by either name.
TEST(SimRegistry, AbsentKeysAreMissingAtEveryStartAlsoFromAStoreInAFolder) {
    const std::string dir = std::string(QUENVARY_BINARY_DIR) + "/sim-registry-absent-test";
    std::filesystem::remove_all(dir);
    const std::string extra =
        R"("absentKeys": ["HKLM\\SYSTEM\\CurrentControlSet\\Services\\lanmanserver", "HKCU\\Control Panel\\Nowhere"])";
    // The second pass is the one that tests the store. The first leaves lanmanserver behind as the
    // parent of the parameters key, and the next start must remove it with everything below.
    for (int run = 0; run < 2; ++run) {
        auto sim = quenvary::platform::SimPlatform::FromJson(simtest::MachineJson("", extra), dir);
        HKEY key = 0;
        EXPECT_EQ(sim->registry().RegOpenKeyEx(
                      HKEY_LOCAL_MACHINE, "SYSTEM\\ControlSet001\\Services\\lanmanserver", KEY_READ, key),
                  ERROR_FILE_NOT_FOUND)
            << run;
        // The other standard keys are there.
        ASSERT_EQ(sim->registry().RegOpenKeyEx(HKEY_LOCAL_MACHINE,
                                               "SYSTEM\\ControlSet001\\Control\\FileSystem", KEY_READ, key),
                  ERROR_SUCCESS);
        sim->registry().RegCloseKey(key);
        // What the program makes meanwhile is gone again at the next start.
        ASSERT_EQ(sim->registry().RegCreateKeyEx(HKEY_LOCAL_MACHINE,
                                                 "SYSTEM\\ControlSet001\\Services\\lanmanserver\\parameters",
                                                 0, 0x2003F, key),
                  ERROR_SUCCESS);
        sim->registry().RegCloseKey(key);
    }
    std::filesystem::remove_all(dir);
}
