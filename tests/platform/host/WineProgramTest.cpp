// SPDX-License-Identifier: GPL-3.0-or-later
// Windows programs under Wine: what the process's command line and environment name, the file
// that names in the Wine prefix, and the process list's view of such a process.
#include "platform/host/WineProgram.h"
#include "platform/host/FdFiles.h"
#include "platform/host/HostProcesses.h"

#include <gtest/gtest.h>

#include "platform/host/MadeUpWinePrefix.h"
#include "support/StoppableMount.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace quenvary::platform::host {
namespace {

using namespace std::string_literals;
using hosttest::Child;
using hosttest::MadeUpWinePrefix;
using hosttest::ScopedEnv;
using hosttest::WriteWhole;

TEST(WineText, ProgramArgumentSkipsTheLoader) {
    const struct {
        std::string cmdline;
        std::optional<std::string> program;
    } cases[] = {
        {"C:\\windows\\notepad.exe\0"s, "C:\\windows\\notepad.exe"}, // Wine's own rewrite
        {"C:\\a b\\x.exe\0--flag\0file.txt\0"s, "C:\\a b\\x.exe"},
        {"/usr/bin/wine\0setup.exe\0/S\0"s, "setup.exe"},
        {"wine64-preloader\0/usr/lib/wine/wine64\0Z:\\tmp\\y.exe\0"s, "Z:\\tmp\\y.exe"},
        {"wine\0"s, std::nullopt},
        {"wine\0\0x.exe\0"s, std::nullopt}, // an empty argument ends the search
        {""s, std::nullopt},
        {"C:\\no-end"s, "C:\\no-end"},
        {"wine\0wine\0wine\0wine\0wine\0wine\0wine\0wine\0x.exe\0"s, std::nullopt}, // looked at 8 at most
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cmdline);
        EXPECT_EQ(WineProgramArgument(c.cmdline), c.program);
    }
    EXPECT_TRUE(IsWineLoader("/usr/lib/wine/wine64-preloader"));
    EXPECT_TRUE(IsWineLoader("wine"));
    EXPECT_FALSE(IsWineLoader("/usr/bin/winecfg"));
    EXPECT_FALSE(IsWineLoader("/opt/wine/bin"));
}

TEST(WineText, EnvironmentValueAndWindowsPaths) {
    const std::string environ = "HOME=/root\0WINEPREFIXX=/no\0WINEPREFIX=/p q\0WINEPREFIX=/second\0"s;
    EXPECT_EQ(EnvironmentValue(environ, "WINEPREFIX"), "/p q");
    EXPECT_EQ(EnvironmentValue(environ, "HOME"), "/root");
    EXPECT_EQ(EnvironmentValue(environ, "PATH"), std::nullopt);
    EXPECT_EQ(EnvironmentValue("WINEPREFIX"s, "WINEPREFIX"), std::nullopt);

    const auto path = ParseWindowsPath("C:\\Program Files\\\\Sample/tool.exe");
    ASSERT_TRUE(path);
    EXPECT_EQ(path->drive, 'c');
    EXPECT_EQ(path->names, (std::vector<std::string>{"Program Files", "Sample", "tool.exe"}));
    for (const char* refused : {"tool.exe", "\\\\server\\share\\x.exe", "C:tool.exe", "C:\\",
                                "C:\\a\\..\\x.exe", "1:\\x.exe", "C:\\.\\x.exe", ""})
        EXPECT_EQ(ParseWindowsPath(refused), std::nullopt) << refused;
}

constexpr uid_t kNobody = 65534;

bool Root() {
    return ::geteuid() == 0;
}

// Gives path and everything under it to uid.
void GiveTo(const std::string& path, uid_t uid) {
    ASSERT_EQ(::lchown(path.c_str(), uid, static_cast<gid_t>(-1)), 0) << path;
    if (std::filesystem::is_directory(std::filesystem::symlink_status(path)))
        for (const auto& entry : std::filesystem::recursive_directory_iterator(path))
            ASSERT_EQ(::lchown(entry.path().c_str(), uid, static_cast<gid_t>(-1)), 0) << entry.path();
}

// The path of the file argument names in prefix, found as the process list finds it.
std::optional<std::string> FoundIn(const std::string& prefix, const std::string& argument,
                                   const WalkLimits& limits = {}) {
    const auto opened = OwnPrefix(prefix, ::geteuid());
    const auto file = opened ? OpenWineFile(*opened, argument, ::geteuid(), limits) : std::nullopt;
    return file ? std::optional(file->path) : std::nullopt;
}

std::optional<std::string> PrefixPath(const std::string& prefix, uid_t uid) {
    const auto opened = OwnPrefix(prefix, uid);
    return opened ? std::optional(opened->path) : std::nullopt;
}

TEST(WineText, FilesAreFoundInThePrefix) {
    const MadeUpWinePrefix wine;
    const std::string notepad = wine.prefix() + "/drive_c/windows/system32/notepad.exe";
    // A program outside the prefix, and ways that lead there from inside it.
    namespace fs = std::filesystem;
    const std::string away = wine.outside() + "/away";
    fs::create_directories(away);
    fs::copy_file(wine.program(), away + "/english64.exe");
    fs::create_directory_symlink(away, wine.prefix() + "/drive_c/Linked");
    fs::create_symlink(away + "/english64.exe", wine.prefix() + "/drive_c/linked.exe");
    fs::create_symlink("Program Files/Sample Works/english64.exe", wine.prefix() + "/drive_c/inside.exe");
    const struct {
        std::string argument;
        std::optional<std::string> file;
    } cases[] = {
        {"C:\\Program Files\\Sample Works\\english64.exe", wine.program()},
        {"c:/PROGRAM FILES/sample works/English64.EXE", wine.program()}, // Windows names ignore case
        {"notepad", notepad},
        {"NOTEPAD.EXE", notepad},
        {wine.program(), wine.program()},
        {"C:\\Program Files\\Sample Works", std::nullopt}, // a folder
        {"C:\\Program Files\\missing.exe", std::nullopt},
        {"D:\\english64.exe", std::nullopt}, // no such drive
        {"Sample Works\\english64.exe", std::nullopt},
        {"/dev/zero", std::nullopt},
        {"", std::nullopt},
        {"C:\\inside.exe", wine.program()}, // a link that stays inside
        // Nothing outside the prefix, however it is named.
        {away + "/english64.exe", std::nullopt},
        {"/usr/bin/sleep", std::nullopt},
        {"Z:" + away + "/english64.exe", std::nullopt},
        {"C:\\Linked\\english64.exe", std::nullopt},
        {"C:\\linked.exe", std::nullopt},
        {wine.prefix() + "/drive_c/../../away/english64.exe", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument);
        EXPECT_EQ(FoundIn(wine.prefix(), c.argument), c.file);
    }
}

// The kernel refuses a walk beneath a folder that crosses ".." (the drive links do) when any
// rename on the machine raced it, and asks the caller to try again: a busy machine renames all
// the time (editors, package managers, the settings store), and the program is still found.
TEST(WineText, RenamesElsewhereOnTheMachineDoNotLoseTheProgram) {
    const MadeUpWinePrefix wine;
    const std::string a = wine.outside() + "/renamed-a", b = wine.outside() + "/renamed-b";
    std::FILE* made = std::fopen(a.c_str(), "w");
    ASSERT_NE(made, nullptr);
    std::fclose(made);
    std::atomic<bool> stop{false};
    std::thread renamer([&] {
        while (!stop.load())
            if (::rename(a.c_str(), b.c_str()) != 0 || ::rename(b.c_str(), a.c_str()) != 0)
                break;
    });
    int lost = 0;
    for (int i = 0; i < 2000; ++i)
        lost += FoundIn(wine.prefix(), "C:\\Program Files\\Sample Works\\english64.exe") != wine.program();
    stop = true;
    renamer.join();
    EXPECT_EQ(lost, 0) << "of 2000 lookups";
}

// A name in another case is searched for by reading the folder, and only so far.
TEST(WineText, SearchesWithoutRegardToCaseAreCapped) {
    const MadeUpWinePrefix wine;
    namespace fs = std::filesystem;
    const std::string many = wine.prefix() + "/drive_c/many";
    fs::create_directories(many);
    fs::copy_file(wine.program(), many + "/Tool.exe");
    for (int i = 0; i < 20; ++i)
        WriteWhole(many + "/filler" + std::to_string(i), "");
    // The folder lists 23 entries: ".", "..", the program and 20 others.
    const struct {
        const char* argument;
        WalkLimits limits;
        bool found;
    } cases[] = {
        {"C:\\many\\TOOL.EXE", {23, 100}, true},
        {"C:\\many\\TOOL.EXE", {22, 100}, false}, // a folder larger than the limit is not searched
        {"C:\\many\\TOOL.EXE", {100, 22}, false}, // the walk's whole budget
        // drive_c's 5 entries count too.
        {"C:\\MANY\\TOOL.EXE", {100, 27}, false},
        {"C:\\MANY\\TOOL.EXE", {100, 28}, true},
        {"C:\\many\\Tool.exe", {0, 0}, true}, // exact names need no search
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.argument << " " << c.limits.perFolder << "/" << c.limits.total);
        EXPECT_EQ(FoundIn(wine.prefix(), c.argument, c.limits).has_value(), c.found);
    }
}

TEST(WineText, PeHeadersAreCheckedByTheirOffsets) {
    const auto dos = [](const std::string& magic, std::uint32_t lfanew) {
        std::string header(64, '\0');
        header.replace(0, magic.size(), magic);
        for (int i = 0; i < 4; ++i)
            header[0x3C + i] = static_cast<char>((lfanew >> (8 * i)) & 0xFF);
        return header;
    };
    const struct {
        std::string header;
        std::uint64_t size;
        std::optional<std::uint32_t> offset;
    } cases[] = {
        {dos("MZ", 0x80), 0x84, 0x80},
        {dos("MZ", 0x80), 0x83, std::nullopt}, // the signature would pass the end
        {dos("MZ", 0x40), 0x1000, 0x40},
        {dos("MZ", 0x3C), 0x1000, std::nullopt}, // inside the DOS header
        {dos("MZ", 0xFFFFFFFF), 0x1000, std::nullopt},
        {dos("MZ", 0xFFFFFFFC), 0x100000000, 0xFFFFFFFC},
        {dos("ZM", 0x80), 0x1000, std::nullopt},
        {dos("MZ", 0x80).substr(0, 63), 0x1000, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.header.size() << " bytes, size " << c.size);
        EXPECT_EQ(PeSignatureOffset(c.header, c.size), c.offset);
    }

    const MadeUpWinePrefix wine;
    const std::string folder = wine.outside();
    WriteWhole(folder + "/wrong-signature.exe", dos("MZ", 0x40) + std::string("PE\0\1", 4));
    WriteWhole(folder + "/cut.exe", dos("MZ", 0x80) + std::string(0x40, 'x') + "PE");
    WriteWhole(folder + "/small.exe", dos("MZ", 0x40) + std::string("PE\0\0", 4));
    ASSERT_EQ(::mkfifo((folder + "/pipe.exe").c_str(), 0600), 0);
    const struct {
        std::string path;
        bool pe;
    } files[] = {
        {wine.program(), true},
        {folder + "/small.exe", true},
        {folder + "/wrong-signature.exe", false},
        {folder + "/cut.exe", false},
        {"/bin/sleep", false},
        {folder + "/pipe.exe", false}, // refused without waiting for a writer
        {folder, false},
        {folder + "/missing.exe", false},
    };
    for (const auto& f : files) {
        const UniqueFd file(::open(f.path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        EXPECT_EQ(IsPeFile(file.get()), f.pe) << f.path;
    }
}

TEST(WineText, APrefixIsOnlyItsOwnersOwn) {
    if (!Root())
        GTEST_SKIP() << "giving a folder to another user needs root";
    const MadeUpWinePrefix wine;
    const std::string real = std::filesystem::canonical(wine.prefix()).string();
    std::filesystem::create_directory_symlink(wine.prefix(), wine.outside() + "/link");
    EXPECT_EQ(PrefixPath(wine.prefix(), 0), real);
    EXPECT_EQ(PrefixPath(wine.outside() + "/link", 0), real);
    EXPECT_EQ(PrefixPath(wine.prefix(), kNobody), std::nullopt);
    EXPECT_EQ(PrefixPath(wine.outside() + "/missing", 0), std::nullopt);
    EXPECT_EQ(PrefixPath("/", 0), std::nullopt);
    EXPECT_EQ(PrefixPath(wine.program(), 0), std::nullopt); // a file
    ::chmod(wine.prefix().c_str(), 0777);
    EXPECT_EQ(PrefixPath(wine.prefix(), 0), std::nullopt); // anyone may write in it
    ::chmod(wine.prefix().c_str(), 0755);

    // A file of another user, in a prefix of this one, is not this user's program.
    const std::string program = "C:\\Program Files\\Sample Works\\english64.exe";
    EXPECT_EQ(FoundIn(wine.prefix(), program), wine.program());
    GiveTo(wine.program(), kNobody);
    EXPECT_EQ(FoundIn(wine.prefix(), program), std::nullopt);

    GiveTo(wine.prefix(), kNobody);
    EXPECT_EQ(PrefixPath(wine.prefix(), kNobody), real);
    EXPECT_EQ(PrefixPath(wine.prefix(), 0), std::nullopt);
}

std::optional<ProcessEntry32> SnapshotEntry(HostProcesses& processes, std::uint32_t pid) {
    const auto snapshot = processes.CreateToolhelp32Snapshot();
    if (!snapshot)
        return std::nullopt;
    const auto it = std::find_if(snapshot->begin(), snapshot->end(),
                                 [&](const ProcessEntry32& e) { return e.th32ProcessID == pid; });
    return it == snapshot->end() ? std::nullopt : std::optional(*it);
}

TEST(WineProcess, LoaderProcessIsShownAsItsWindowsProgram) {
    const MadeUpWinePrefix wine;
    const std::string loader = QUENVARY_WINE_LOADER;
    // The prefix reaches the child through its environment, as WINEPREFIX reaches Wine.
    const ScopedEnv prefix("WINEPREFIX", wine.prefix());
    Child windows(loader, {"C:\\Program Files\\SAMPLE WORKS\\english64.exe"});
    Child missing(loader, {"C:\\Program Files\\Sample Works\\gone.exe"});
    ASSERT_TRUE(windows.WaitForExec(loader));
    ASSERT_TRUE(missing.WaitForExec(loader));

    HostProcesses processes;
    const HANDLE handle = processes.OpenProcess(0x410, false, static_cast<std::uint32_t>(windows.pid()));
    ASSERT_NE(handle, 0u);
    const auto module = processes.EnumProcessModules(handle);
    ASSERT_TRUE(module);
    EXPECT_EQ(processes.GetModuleFileNameEx(handle, *module, 260), wine.program());
    // Asked again, after the first read was served: read anew, the same answer.
    EXPECT_EQ(processes.GetModuleFileNameEx(handle, *module, 260), wine.program());
    processes.CloseHandle(handle);
    const auto entry = SnapshotEntry(processes, static_cast<std::uint32_t>(windows.pid()));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->szExeFile, "english64.exe");

    // A program the prefix does not hold leaves the process as the loader it is.
    const HANDLE other = processes.OpenProcess(0x410, false, static_cast<std::uint32_t>(missing.pid()));
    ASSERT_NE(other, 0u);
    EXPECT_EQ(processes.GetModuleFileNameEx(other, HostProcesses::kExecutableModule, 260), loader);
    processes.CloseHandle(other);
    EXPECT_EQ(SnapshotEntry(processes, static_cast<std::uint32_t>(missing.pid()))->szExeFile,
              "wine64-preloader");
}

// Processes that pose as a Windows program they do not run are shown as their own executable,
// in the path, the snapshot's name (by which ending by name matches) and a later read alike.
TEST(WineProcess, PosersAreShownAsTheirOwnExecutable) {
    if (!Root())
        GTEST_SKIP() << "the posers need files of another user";
    namespace fs = std::filesystem;
    const MadeUpWinePrefix wine;
    const MadeUpWinePrefix others;
    GiveTo(others.prefix(), kNobody);
    const std::string loader = QUENVARY_WINE_LOADER;
    const std::string program = "C:\\Program Files\\Sample Works\\english64.exe";
    const std::string place = wine.outside();
    fs::copy_file("/bin/sleep", wine.prefix() + "/drive_c/fake.exe");
    fs::create_directories(place + "/away");
    fs::copy_file(wine.program(), place + "/away/english64.exe");
    // Loader copies: one another user owns, one in a folder anyone may write in, one anyone may
    // change.
    for (const char* folder : {"/foreign", "/open", "/writable"}) {
        fs::create_directories(place + folder);
        fs::copy_file(loader, place + folder + "/wine64-preloader");
    }
    GiveTo(place + "/foreign", kNobody);
    ::chmod((place + "/open").c_str(), 0777);
    ::chmod((place + "/writable/wine64-preloader").c_str(), 0777);

    const struct {
        const char* poses;
        std::string loader;
        std::string prefix;
        std::string argument;
        std::string shown;
    } cases[] = {
        {"nothing", loader, wine.prefix(), program, wine.program()},
        {"another installed program", loader, wine.prefix(), fs::canonical("/bin/sleep").string(), loader},
        {"a Windows program outside the prefix", loader, wine.prefix(), place + "/away/english64.exe",
         loader},
        {"the same, through the Z: drive", loader, wine.prefix(), "Z:" + place + "/away/english64.exe",
         loader},
        {"a program in another user's prefix", loader, others.prefix(), program, loader},
        {"a file that is no Windows program", loader, wine.prefix(), "C:\\fake.exe", loader},
        {"Wine, by another user's loader", place + "/foreign/wine64-preloader", wine.prefix(), program,
         place + "/foreign/wine64-preloader"},
        {"Wine, from a folder anyone may write in", place + "/open/wine64-preloader", wine.prefix(), program,
         place + "/open/wine64-preloader"},
        {"Wine, by a loader anyone may change", place + "/writable/wine64-preloader", wine.prefix(), program,
         place + "/writable/wine64-preloader"},
    };
    HostProcesses processes;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.poses);
        const ScopedEnv prefix("WINEPREFIX", c.prefix);
        Child child(c.loader, {c.argument});
        ASSERT_TRUE(child.WaitForExec(c.loader));
        const auto pid = static_cast<std::uint32_t>(child.pid());
        const std::string name = fs::path(c.shown).filename().string();

        const HANDLE handle = processes.OpenProcess(0x410, false, pid);
        ASSERT_NE(handle, 0u);
        EXPECT_EQ(processes.GetModuleFileNameEx(handle, HostProcesses::kExecutableModule, 260), c.shown);
        EXPECT_EQ(processes.GetModuleFileNameEx(handle, HostProcesses::kExecutableModule, 260), c.shown);
        processes.CloseHandle(handle);
        const auto ofPass = SnapshotEntry(processes, pid);
        const auto fresh = SnapshotEntry(processes, pid);
        ASSERT_TRUE(ofPass && fresh);
        EXPECT_EQ(ofPass->szExeFile, name);
        EXPECT_EQ(fresh->szExeFile, name);
    }
}

// A folder of the prefix swapped for a link to a place outside it, again and again while the
// program is looked for (a user's own loader passes the trust check, and root looks): the walk
// never opens anything there. A pipe with the program's name stands in for a device that an
// open would set off.
TEST(WineProcess, AFolderSwappedForALinkInARaceNeverLeadsTheLookOut) {
    namespace fs = std::filesystem;
    const MadeUpWinePrefix wine;
    const std::string decoy = wine.outside() + "/decoy";
    fs::create_directories(decoy);
    ASSERT_EQ(::mkfifo((decoy + "/english64.exe").c_str(), 0600), 0);
    const std::string works = wine.prefix() + "/drive_c/Program Files/Sample Works";
    const std::string swap = wine.prefix() + "/drive_c/Program Files/swap";
    fs::create_directory_symlink(decoy, swap);
    // Every open of the decoy folder or of anything in it; a bare handle (O_PATH) opens nothing.
    const UniqueFd opens(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    ASSERT_GE(::inotify_add_watch(opens.get(), decoy.c_str(), IN_OPEN), 0);

    const std::string loader = QUENVARY_WINE_LOADER;
    const ScopedEnv prefix("WINEPREFIX", wine.prefix());
    Child child(loader, {"C:\\Program Files\\Sample Works\\english64.exe"});
    ASSERT_TRUE(child.WaitForExec(loader));
    const UniqueFd folder(
        ::open(("/proc/" + std::to_string(child.pid())).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(folder.valid());
    auto mounts = std::make_shared<StuckMounts>();

    std::atomic<bool> stop{false};
    std::atomic<int> swaps{0};
    std::thread swapper([&] {
        while (!stop)
            if (::renameat2(AT_FDCWD, works.c_str(), AT_FDCWD, swap.c_str(), RENAME_EXCHANGE) == 0)
                ++swaps;
    });
    // An open shows as an event to read; the look stops at the first.
    const auto opened = [&] {
        alignas(inotify_event) char events[4096];
        return ::read(opens.get(), events, sizeof events) > 0;
    };
    int found = 0;
    bool outside = false;
    for (int i = 0; i < 2000 && !outside; ++i) {
        const auto program =
            WineProgramOf(folder.get(), loader, ::geteuid(), mounts, std::chrono::seconds(1));
        outside = opened();
        if (!program)
            continue;
        ++found;
        // The program, under whichever name its folder had when it was opened.
        EXPECT_EQ(program->rfind(wine.prefix() + "/drive_c/Program Files/", 0), 0u) << *program;
        EXPECT_EQ(fs::path(*program).filename(), "english64.exe") << *program;
    }
    stop = true;
    swapper.join();
    EXPECT_FALSE(outside) << "something outside the prefix was opened";
    EXPECT_GT(swaps, 100);
    EXPECT_GT(found, 0) << "the program is found while its folder is in place";
}

// A Wine process whose prefix lies on a mount that stopped answering is listed without waiting
// for the mount, as its loader; once the mount answers again, its program is found again.
TEST(WineProcess, APrefixOnAMountThatStoppedAnsweringHoldsNothingUp) {
    if (!Root() || !std::filesystem::exists("/usr/bin/bindfs") || !std::filesystem::exists("/dev/fuse"))
        GTEST_SKIP() << "needs root, bindfs and /dev/fuse";
    const MadeUpWinePrefix wine;
    // A folder without blanks: mountinfo writes them escaped.
    const testing::TempFolder mirror("quenvary-mirror");
    const std::string point = mirror / "mnt";
    std::filesystem::create_directories(point);
    const testing::StoppableMount mount(wine.outside(), point);
    ASSERT_TRUE(mount.ready());
    const std::string prefix = point + "/wine prefix";
    const std::string program = prefix + "/drive_c/Program Files/Sample Works/english64.exe";
    const std::string loader = QUENVARY_WINE_LOADER;
    const ScopedEnv env("WINEPREFIX", prefix);
    Child child(loader, {"C:\\Program Files\\Sample Works\\english64.exe"});
    ASSERT_TRUE(child.WaitForExec(loader));
    const auto pid = static_cast<std::uint32_t>(child.pid());
    const auto shown = [&](HostProcesses& processes) {
        const HANDLE handle = processes.OpenProcess(0x410, false, pid);
        std::string path = processes.GetModuleFileNameEx(handle, HostProcesses::kExecutableModule, 260);
        processes.CloseHandle(handle);
        return path;
    };

    // A fresh mount on a busy machine may miss the lookup's limit once; the program is found
    // as soon as it answers.
    const auto shownOnceAnswering = [&](HostProcesses& processes) {
        std::string path = shown(processes);
        for (int i = 0; i < 200 && path != program; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            path = shown(processes);
        }
        return path;
    };

    HostProcesses processes;
    EXPECT_EQ(shownOnceAnswering(processes), program);
    mount.Stop();
    // Nothing is cached: the prefix is looked at anew and does not answer.
    EXPECT_EQ(shown(processes), loader);
    EXPECT_EQ(SnapshotEntry(processes, pid)->szExeFile, "wine64-preloader");
    mount.Continue();
    EXPECT_EQ(shownOnceAnswering(processes), program);
}

} // namespace
} // namespace quenvary::platform::host
