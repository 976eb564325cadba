// SPDX-License-Identifier: GPL-3.0-or-later
// quenvaryctl reg on a sim machine whose registry store is a folder of the test's own.
#include "ctl/RegCommand.h"

#include "platform/sim/SimPlatform.h"
#include "platform/store/HiveRows.h"
#include "platform/store/SqliteRegistry.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include <sys/stat.h>

namespace quenvary::ctl {
namespace {

using namespace platform;
using quenvary::testing::HiveRows;
using quenvary::testing::TempFolder;

// An empty process list and fixed memory figures make a whole machine description. The export and
// import test builds its second machine from the same text, so the two differ only in their store
// folder.
constexpr char kMachine[] = R"({"memory": {"totalPhys": 1000, "availPhys": 250}, "processes": []})";

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

// GoogleTest makes a new fixture for each test, so each starts with its own folder and its own
// store. Within one test, every call of Reg works on the same machine, which is how a get sees
// what an earlier set stored. Rows looks at the hive files from outside the command.
class RegCommandTest : public ::testing::Test {
protected:
    // Must stay above machine: members are made in the order declared, and machine's initialiser
    // takes this folder's path. They are destroyed in reverse, so the machine is gone before its
    // folder.
    TempFolder folder;
    std::unique_ptr<SimPlatform> machine = SimPlatform::FromJson(kMachine, folder.str());

    // The words start at the verb, without "reg" itself. The input is what the command finds on
    // its standard input.
    Outcome Reg(const std::vector<std::string>& args, const std::string& input = "") {
        return Run(args, input, [this](const std::vector<std::string>& words, CtlIo& io) {
            return RunReg(words, *machine, io);
        });
    }

    // reg's --help, as the program hands it over before any machine is made.
    Outcome RegHelp(const std::vector<std::string>& args) { return Run(args, "", WriteRegHelp); }

    // A template, so that it takes both the lambda that carries the machine and the plain function
    // WriteRegHelp. The streams are strings in memory, and their text is taken once the command
    // has returned.
    template <typename Command>
    Outcome Run(const std::vector<std::string>& args, const std::string& input, Command command) {
        std::ostringstream out, err;
        std::istringstream in(input);
        CtlIo io{out, err, in};
        Outcome run;
        run.status = command(args, io);
        run.out = out.str();
        run.err = err.str();
        return run;
    }

    // Each root has a hive file of its own, so a test that changes both HKCU and HKLM has to
    // compare the rows of both.
    std::vector<std::string> Rows(HKEY root = HKEY_CURRENT_USER) {
        return HiveRows(folder.path() / SqliteRegistry::HiveFileName(root));
    }

    // The stream is a temporary, closed at the end of the statement, so the whole text is in the
    // file before a command reads it.
    static void WriteFile(const std::string& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }
    // Reads raw bytes, zeros and line ends included, as the UTF-16 exports need. A file that
    // cannot be opened gives an empty string.
    static std::string ReadFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
};

TEST_F(RegCommandTest, SetThenGetGivesTheDataOfEachKind) {
    // What get prints is a normal form and not always the text given: 0x2A comes back as 42, and
    // both "01,ff, 20" and "00ab" come back as bytes parted by commas. Empty binary data prints a
    // bare line end.
    const struct {
        std::vector<std::string> set;
        std::string printed;
    } cases[] = {
        {{"set", "HKCU\\Software\\T", "name", "some text"}, "some text\n"},
        {{"set", "--type", "sz", "HKCU\\Software\\T", "", "default value"}, "default value\n"},
        {{"set", "--type=expand_sz", "HKCU\\Software\\T", "e", "%HOME%\\x"}, "%HOME%\\x\n"},
        {{"set", "--type", "dword", "HKCU\\Software\\T", "d", "4294967295"}, "4294967295\n"},
        {{"set", "--type", "dword", "HKCU\\Software\\T", "h", "0x2A"}, "42\n"},
        {{"set", "--type", "binary", "HKCU\\Software\\T", "b", "01,ff, 20"}, "01,ff,20\n"},
        {{"set", "--type", "binary", "HKCU\\Software\\T", "b2", "00ab"}, "00,ab\n"},
        {{"set", "--type", "binary", "HKCU\\Software\\T", "b3", ""}, "\n"},
        {{"set", "--type", "multi_sz", "HKCU\\Software\\T", "m", "one", "two words"}, "one\ntwo words\n"},
        {{"set", "HKCU\\Software\\T", "dash", "--", "-starts with a dash"}, "-starts with a dash\n"},
        {{"set", "HKEY_LOCAL_MACHINE\\SOFTWARE\\New\\Deep", "v", "created"}, "created\n"},
    };
    for (const auto& c : cases) {
        const Outcome set = Reg(c.set);
        ASSERT_EQ(set.status, kExitOk) << set.err;
        EXPECT_EQ(set.out + set.err, "");
        std::vector<std::string> words;
        // Drops the options and kind names, so that words[1] is the key and words[2] the value
        // name wherever --type stood: set --type dword KEY h 0x2A leaves set, KEY, h, 0x2A.
        // "--type=expand_sz" goes by its dashes, so that kind is not listed. A value name that
        // equals a listed kind would be dropped too.
        for (const std::string& word : c.set)
            if (word.rfind("--", 0) != 0 && word != "sz" && word != "dword" && word != "binary" &&
                word != "multi_sz")
                words.push_back(word);
        const Outcome get = Reg({"get", words[1], words[2]});
        EXPECT_EQ(get.status, kExitOk) << get.err;
        EXPECT_EQ(get.out, c.printed) << c.set[1];
    }
    // The kinds as stored, seen through the store itself.
    HKEY key = 0;
    ASSERT_EQ(machine->registry().RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\T", KEY_READ, key),
              ERROR_SUCCESS);
    // Printed text alone cannot tell a dword 42 from the string "42", so type and bytes are
    // compared here. Strings end in a zero, a multi_sz has one more zero after its last string,
    // and a dword is stored low byte first: 42, 0, 0, 0.
    const struct {
        const char* name;
        std::uint32_t type;
        std::vector<std::uint8_t> data;
    } stored[] = {
        {"name", REG_SZ, {'s', 'o', 'm', 'e', ' ', 't', 'e', 'x', 't', 0}},
        {"d", REG_DWORD, {0xff, 0xff, 0xff, 0xff}},
        {"h", REG_DWORD, {42, 0, 0, 0}},
        {"b", REG_BINARY, {1, 0xff, 0x20}},
        {"m", REG_MULTI_SZ, {'o', 'n', 'e', 0, 't', 'w', 'o', ' ', 'w', 'o', 'r', 'd', 's', 0, 0}},
        {"e", REG_EXPAND_SZ, {'%', 'H', 'O', 'M', 'E', '%', '\\', 'x', 0}},
    };
    for (const auto& s : stored) {
        std::uint32_t type = 0, size = 0;
        std::vector<std::uint8_t> data;
        ASSERT_EQ(machine->registry().RegQueryValueEx(key, s.name, type, data, 1024, size), ERROR_SUCCESS)
            << s.name;
        EXPECT_EQ(type, s.type) << s.name;
        EXPECT_EQ(data, s.data) << s.name;
    }
    machine->registry().RegCloseKey(key);
}

// The file named is replaced only by a whole export: a new one is the user's alone, an old one
// keeps its permissions, and a link in its place is refused rather than written through.
TEST_F(RegCommandTest, ExportReplacesTheNamedFileNeverThroughALink) {
    ASSERT_EQ(Reg({"set", "HKCU\\Software\\App", "v", "x"}).status, kExitOk);
    const std::string target = folder / "target.reg";
    // The link below points at this file, so its text shows at the end whether an export wrote
    // through the link.
    std::ofstream(target) << "kept";
    std::filesystem::create_symlink(target, folder / "link.reg");
    std::filesystem::create_symlink(folder / "nowhere.reg", folder / "dangling.reg");
    std::ofstream(folder / "old.reg") << "an older export";
    ::chmod((folder / "old.reg").c_str(), 0640);
    // With this mask an ordinarily created file would get 0644, so 0600 on the new file can only
    // come from the export itself, and 0640 on the old one only from its earlier permissions. The
    // mask belongs to the whole process and is put back after the loop.
    const mode_t oldMask = ::umask(022);
    const struct {
        std::string file;
        int status;
        mode_t mode; // of the file or link afterwards
        const char* err;
    } cases[] = {
        {folder / "new.reg", kExitOk, 0600, ""},
        {folder / "old.reg", kExitOk, 0640, ""},
        {folder / "link.reg", kExitFailed, 0777, "symbolic link"},
        {folder / "dangling.reg", kExitFailed, 0777, "symbolic link"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const Outcome run = Reg({"export", "HKCU\\Software\\App", c.file});
        EXPECT_EQ(run.status, c.status) << run.err;
        // An empty c.err is found in any text, so this checks the message of the refused cases
        // only.
        EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
        struct stat st {};
        // lstat looks at the link and not at what it points to; stat would fail on the dangling
        // one. Links show mode 0777 on Linux, so that value means the link is still there.
        ASSERT_EQ(::lstat(c.file.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.mode);
        if (c.status == kExitOk) {
            EXPECT_EQ(ReadFile(c.file).rfind("REGEDIT4\n", 0), 0u);
        }
    }
    ::umask(oldMask);
    EXPECT_EQ(ReadFile(target), "kept");
    // Opening a dangling link for writing would have created the file it names.
    EXPECT_FALSE(std::filesystem::exists(folder / "nowhere.reg"));
}

TEST_F(RegCommandTest, ExportThenImportIntoAnEmptyStoreGivesTheSameRows) {
    // The bracket, the quote and the line end all mean something in the file's own syntax, so they
    // survive only if export escapes them and import undoes it. The binary value below has a line
    // end byte, 0a, under the empty name, which is the key's default value.
    ASSERT_EQ(Reg({"set", "HKCU\\Software\\App\\a]b\"c", "line\nname", "v"}).status, kExitOk);
    ASSERT_EQ(Reg({"set", "--type", "binary", "HKCU\\Software\\App", "", "00,0a,ff"}).status, kExitOk);
    ASSERT_EQ(Reg({"set", "--type", "multi_sz", "HKCU\\Software\\App\\%25", "m", "x", "y"}).status, kExitOk);
    const std::string file = folder / "app.reg";
    const Outcome toFile = Reg({"export", "HKEY_CURRENT_USER", file});
    ASSERT_EQ(toFile.status, kExitOk) << toFile.err;
    // The root is given in its short form and in small letters, yet the output must equal the file
    // exported under the full name.
    const Outcome toOut = Reg({"export", "hkcu"});
    ASSERT_EQ(toOut.status, kExitOk) << toOut.err;
    EXPECT_EQ(ReadFile(file), toOut.out);
    EXPECT_EQ(toOut.out.rfind("REGEDIT4\n\n[HKEY_CURRENT_USER]\n", 0), 0u) << toOut.out;

    TempFolder emptyFolder;
    {
        // An empty store: without even the keys a new one starts with.
        SqliteRegistry empty({emptyFolder.str(), nullptr});
        // With these keys gone, the rows can match at the end only if the import brings them back.
        // The block closes this store before its folder is copied.
        ASSERT_EQ(empty.DeleteKeyTree(HKEY_CURRENT_USER, "Control Panel"), ERROR_SUCCESS);
        ASSERT_EQ(empty.DeleteKeyTree(HKEY_CURRENT_USER, "Software"), ERROR_SUCCESS);
    }
    const std::vector<std::string> rows = Rows();
    // Guards the comparison below against passing because there was hardly anything to compare.
    EXPECT_GE(rows.size(), 9u);
    // The same store in version 5, as regedit /E writes it, goes in the same; the file is
    // read with its name, as it comes from Windows.
    const std::string file5 = folder / "app5.reg";
    const Outcome toFile5 = Reg({"export", "--version5", "HKCU\\", file5});
    ASSERT_EQ(toFile5.status, kExitOk) << toFile5.err;
    const std::string bytes5 = ReadFile(file5);
    // The UTF-16 mark FF FE and five letters of two bytes each make 12 bytes. The length is given
    // because the text holds zeros, which would otherwise end it.
    EXPECT_EQ(bytes5.substr(0, 12), std::string("\xFF\xFEW\0i\0n\0d\0o\0", 12));
    // A key line ends in a carriage return and a line feed here, each two bytes wide, while the
    // REGEDIT4 form above has the line feed alone.
    EXPECT_NE(bytes5.find(std::string("]\0\r\0\n\0", 6)), std::string::npos);
    // Each form goes into its own copy of the empty store, so the second import cannot pass on
    // what the first left behind.
    for (const std::string& input : {toOut.out, bytes5}) {
        TempFolder copy;
        std::filesystem::copy(emptyFolder.path(), copy.path(), std::filesystem::copy_options::recursive);
        auto other = SimPlatform::FromJson(kMachine, copy.str());
        std::ostringstream out, err;
        std::istringstream in(input);
        CtlIo io{out, err, in};
        ASSERT_EQ(RunReg({"import", "-"}, *other, io), kExitOk) << err.str();
        // The machine lets go of its store before the hive file is read from outside.
        other.reset();
        EXPECT_EQ(HiveRows(copy.path() / SqliteRegistry::HiveFileName(HKEY_CURRENT_USER)), rows)
            << input.substr(0, 2);
    }
}

TEST_F(RegCommandTest, ABadLineOrARefusedChangeChangesNothingAndIsNamed) {
    ASSERT_EQ(Reg({"set", "HKCU\\Software\\T", "kept", "before"}).status, kExitOk);
    ASSERT_EQ(Reg({"set", "HKLM\\SOFTWARE\\T", "kept", "before"}).status, kExitOk);
    const std::vector<std::string> before = Rows();
    const std::vector<std::string> machineBefore = Rows(HKEY_LOCAL_MACHINE);
    const std::string head = "REGEDIT4\n"
                             "\n"
                             "[HKEY_CURRENT_USER\\Software\\T]\n"
                             "\"kept\"=\"after\"\n"
                             "[-HKEY_CURRENT_USER\\Control Panel]\n"
                             "[HKEY_LOCAL_MACHINE\\SOFTWARE\\New]\n"
                             "\"x\"=dword:00000001\n";
    const struct {
        std::string tail;
        std::string says;
    } cases[] = {
        {"\"bad\"=dword:zz\n", "line 8: a dword"},
        {"\"long\"=hex:01,\\\n  02,\\\n  zz\n", "line 10: hex data"},
        {"\"" + std::string(16384, 'n') + "\"=\"x\"\n", "line 8: a name the store does not take"},
    };
    for (const auto& c : cases) {
        const std::string file = folder / "bad.reg";
        WriteFile(file, head + c.tail);
        const Outcome run = Reg({"import", file});
        EXPECT_EQ(run.status, kExitFailed);
        // rfind with position 0 asks whether the message starts with this text; the rest of the
        // message may follow.
        EXPECT_EQ(run.err.rfind("quenvaryctl: " + file + ": " + c.says, 0), 0u) << run.err;
        EXPECT_NE(run.err.find("nothing was changed"), std::string::npos) << run.err;
        EXPECT_EQ(Rows(), before) << c.says;
        EXPECT_EQ(Rows(HKEY_LOCAL_MACHINE), machineBefore) << c.says;
    }
    // Another program holds the machine hive: the user hive, changed first, is rolled back too.
    {
        sqlite3* holder = nullptr;
        ASSERT_EQ(sqlite3_open((folder / SqliteRegistry::HiveFileName(HKEY_LOCAL_MACHINE)).c_str(), &holder),
                  SQLITE_OK);
        // BEGIN IMMEDIATE takes SQLite's write lock at once without changing anything, so the
        // import can fail only because the hive is held.
        ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        const std::string file = folder / "held.reg";
        WriteFile(file, head);
        const Outcome run = Reg({"import", file});
        // The lock is given up before the checks, so they read hives that nobody holds.
        sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(holder);
        EXPECT_EQ(run.status, kExitFailed);
        EXPECT_EQ(run.err, "quenvaryctl: " + file +
                               ": the store is busy: another program holds it; try again; "
                               "nothing was changed\n");
        EXPECT_EQ(Rows(), before);
        EXPECT_EQ(Rows(HKEY_LOCAL_MACHINE), machineBefore);
    }
    // The same file without its bad line goes in whole.
    const std::string file = folder / "good.reg";
    WriteFile(file, head);
    ASSERT_EQ(Reg({"import", file}).status, kExitOk);
    EXPECT_EQ(Reg({"get", "HKCU\\Software\\T", "kept"}).out, "after\n");
    EXPECT_EQ(Reg({"get", "HKLM\\SOFTWARE\\New", "x"}).out, "1\n");
    // The export fails because the file's [-...] line deleted the key.
    EXPECT_EQ(Reg({"export", "HKCU\\Control Panel"}).status, kExitFailed);
}

TEST_F(RegCommandTest, UsageErrorsExitTwoAndMissingThingsExitOne) {
    // Usage errors are faults in the words themselves, such as 4294967296, one more than 32 bits
    // hold, or "abc", which has half a byte left over. Failures are well-formed requests for
    // something that is not there or cannot be read. Options count after the plain words too, as
    // the trailing --type shows, until a -- ends them.
    const struct {
        std::vector<std::string> args;
        int status;
        std::string says;
    } cases[] = {
        {{}, kExitUsage, "reg needs a verb"},
        {{"frobnicate"}, kExitUsage, "unknown verb"},
        {{"export"}, kExitUsage, "export takes KEY"},
        {{"export", "HKCU", "a", "b"}, kExitUsage, "export takes KEY"},
        {{"export", "HKEY_NOWHERE\\x"}, kExitUsage, "unknown root"},
        {{"import"}, kExitUsage, "import takes one FILE"},
        {{"get", "HKCU\\Software"}, kExitUsage, "get takes KEY and VALUE"},
        {{"get", "HKCU\\\\x", "v"}, kExitUsage, "empty key name"},
        {{"set", "HKCU\\Software", "v"}, kExitUsage, "one DATA"},
        {{"set", "HKCU\\Software", "v", "a", "b"}, kExitUsage, "one DATA"},
        {{"set", "--type", "qword", "HKCU\\Software", "v", "1"}, kExitUsage, "unknown kind"},
        {{"set", "--colour", "HKCU\\Software", "v", "1"}, kExitUsage, "unknown option"},
        {{"export", "--bogus", "HKCU"}, kExitUsage, "export: unknown option --bogus"},
        {{"set", "HKCU\\Software", "v", "1", "--type"}, kExitUsage, "set: option --type needs a value"},
        {{"set", "--type", "dword", "HKCU\\Software", "v", "4294967296"}, kExitUsage, "dword"},
        {{"set", "--type", "dword", "HKCU\\Software", "v", "0x"}, kExitUsage, "dword"},
        {{"set", "--type", "binary", "HKCU\\Software", "v", "abc"}, kExitUsage, "binary"},
        {{"set", "--type", "binary", "HKCU\\Software", "v", "zz"}, kExitUsage, "binary"},
        {{"set", "--type", "multi_sz", "HKCU\\Software", "v", "a", ""}, kExitUsage, "empty"},
        {{"get", "HKCU\\Software\\Nothing", "v"},
         kExitFailed,
         "HKEY_CURRENT_USER\\Software\\Nothing: not found"},
        {{"get", "HKCU\\Software", "nothing"}, kExitFailed, "value \"nothing\": not found"},
        {{"get", "--", "HKCU\\Software", "-nothing"}, kExitFailed, "value \"-nothing\": not found"},
        {{"export", "HKLM\\Nothing"}, kExitFailed, "not found"},
        {{"import", "/nonexistent/file.reg"}, kExitFailed, "cannot read /nonexistent/file.reg"},
        {{"import", folder.str()}, kExitFailed, "cannot read " + folder.str() + ": it is a folder"},
        {{"export", "--version5", "HKCU\\Software\\Nothing\\"}, kExitFailed, "Nothing: not found"},
    };
    for (const auto& c : cases) {
        const Outcome run = Reg(c.args);
        std::string shown;
        for (const std::string& arg : c.args)
            shown += arg + " ";
        EXPECT_EQ(run.status, c.status) << shown;
        EXPECT_EQ(run.err.rfind("quenvaryctl: ", 0), 0u) << shown << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << shown << run.err;
        // Nothing may reach standard output on an error, where a script could take it for data.
        EXPECT_EQ(run.out, "") << shown;
    }
}

TEST_F(RegCommandTest, HelpForRegAndEachVerbGoesToStandardOutput) {
    // Help wins wherever it stands among the words: get HKCU --help prints the usage although the
    // value name is absent.
    const struct {
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        {{"--help"}, "quenvaryctl reg set [--type KIND] KEY VALUE DATA..."},
        {{"export", "--help"}, "Usage: quenvaryctl reg export [--version5] KEY [FILE]"},
        {{"import", "-h"}, "Usage: quenvaryctl reg import FILE"},
        {{"get", "HKCU", "--help"}, "Usage: quenvaryctl reg get KEY VALUE"},
        {{"set", "--help"}, "multi_sz"},
    };
    for (const auto& c : cases) {
        const Outcome run = RegHelp(c.args);
        EXPECT_EQ(run.status, kExitOk);
        EXPECT_NE(run.out.find(c.says), std::string::npos) << run.out;
        EXPECT_EQ(run.err, "");
    }
    // After --, --help is data.
    ASSERT_EQ(Reg({"set", "HKCU\\Software\\T", "v", "--", "--help"}).status, kExitOk);
    EXPECT_EQ(Reg({"get", "HKCU\\Software\\T", "v"}).out, "--help\n");
}

} // namespace
} // namespace quenvary::ctl
