// SPDX-License-Identifier: GPL-3.0-or-later
// The version record of a file without a version resource: the package that installed it.
#include "platform/host/HostFiles.h"
#include "process/FileVersion.h"

#include <gtest/gtest.h>

#include "platform/host/MadeUpDpkg.h"

#include <array>
#include <cstdio>
#include <filesystem>

namespace quenvary::process {
namespace {

using hosttest::MadeUpDatabase;
using hosttest::ReadWhole;
using hosttest::WriteWhole;
using platform::host::HostFiles;

TEST_F(MadeUpDatabase, VersionRecordOfAProgramComesFromItsPackage) {
    HostFiles files(places());
    FileVersionReader reader(files);
    const FileVersionRecord tool{
        "Ada Maintainer", "A made-up tool", "1:2.5-3", "tool", "Copyright 2026 Ada Maintainer",
        "tool",           "tool",           "1:2.5-3"};
    EXPECT_EQ(reader.GetFileVersionRecord(root() + "/usr/bin/tool"), tool);
    const FileVersionRecord helper{"Helpers", "helper library", "1.0",     "libhelp",
                                   "?",       "lib-helper",     "libhelp", "1.0"};
    EXPECT_EQ(reader.GetFileVersionRecord(root() + "/usr/bin/lib-helper"), helper);
    // A file no package owns keeps the empty record.
    EXPECT_EQ(reader.GetFileVersionRecord(root() + "/usr/bin/stray"), FileVersionRecord{});
    // A Windows executable keeps its own strings even where a package lists it.
    const std::string exe = root() + "/usr/bin/english64.exe";
    std::filesystem::copy_file(QUENVARY_FIXTURES_DIR "/pe/english64.exe", exe);
    WriteWhole(admin() + "/info/tool.list", ReadWhole(admin() + "/info/tool.list") + exe + "\n");
    TouchStatus(20);
    EXPECT_EQ(reader.GetFileVersionRecord(exe).CompanyName, "Quenvary Test Works");
}

// The machine's own database, read as dpkg-query reads it.
std::optional<std::string> DpkgQuery(const std::string& format, const std::string& package) {
    const std::string command = "dpkg-query -W -f='" + format + "' " + package + " 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return std::nullopt;
    std::string out;
    std::array<char, 512> buffer{};
    while (const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), pipe))
        out.append(buffer.data(), got);
    return ::pclose(pipe) == 0 && !out.empty() ? std::optional(out) : std::nullopt;
}

TEST(HostPackages, ShellOfThisMachineIsDescribedByItsPackage) {
    const auto version = DpkgQuery("${Version}", "bash");
    const auto summary = DpkgQuery("${binary:Summary}", "bash");
    if (!version || !summary)
        GTEST_SKIP() << "no dpkg database with bash on this machine";
    // The path as /proc gives it: every link resolved, so on a merged /usr not the listed /bin/bash.
    const std::string bash = std::filesystem::canonical("/bin/bash").string();
    HostFiles files;
    FileVersionReader reader(files);
    const FileVersionRecord record = reader.GetFileVersionRecord(bash);
    EXPECT_EQ(record.ProductName, "bash");
    EXPECT_EQ(record.InternalName, "bash");
    EXPECT_EQ(record.FileVersion, *version);
    EXPECT_EQ(record.ProductVersion, *version);
    EXPECT_EQ(record.FileDescription, *summary);
    EXPECT_EQ(record.OriginalFileName, "bash");
    EXPECT_EQ(record.CompanyName.find('<'), std::string::npos);
    EXPECT_FALSE(record.CompanyName.empty());
}

} // namespace
} // namespace quenvary::process
