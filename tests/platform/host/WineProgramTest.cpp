// Windows programs under Wine: what the process's command line and environment name, the file
// that names in the Wine prefix, and the process list's view of such a process.
#include "platform/host/WineProgram.h"
#include "platform/host/HostProcesses.h"

#include <gtest/gtest.h>

#include "platform/host/MadeUpWinePrefix.h"

#include <algorithm>
#include <filesystem>

namespace quenvary::platform::host {
namespace {

using namespace std::string_literals;
using hosttest::Child;
using hosttest::MadeUpWinePrefix;
using hosttest::ScopedEnv;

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

TEST(WineText, FilesAreFoundInThePrefix) {
    const MadeUpWinePrefix wine;
    const std::string notepad = wine.prefix() + "/drive_c/windows/system32/notepad.exe";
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
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument);
        EXPECT_EQ(WineFilePath(wine.prefix(), c.argument), c.file);
    }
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

} // namespace
} // namespace quenvary::platform::host
