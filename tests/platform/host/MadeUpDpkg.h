// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A made-up dpkg database for the tests of the package lookup.
#include "platform/host/HostTestSupport.h"
#include "platform/host/PackageIndex.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <utime.h>

namespace quenvary::hosttest {

// A made-up dpkg database and file tree: usr/bin holds the programs, bin leads to usr/bin as on
// a merged-/usr system, and the lists name files the way packages list them.
class MadeUpDatabase : public ::testing::Test {
protected:
    void SetUp() override {
        namespace fs = std::filesystem;
        fs::create_directories(admin() + "/info");
        fs::create_directories(root() + "/usr/bin");
        fs::create_directories(docs() + "/tool");
        fs::create_directory_symlink("usr/bin", root() + "/bin");
        WriteWhole(root() + "/usr/bin/tool", "\x7f"
                                             "ELF tool");
        WriteWhole(root() + "/usr/bin/lib-helper", "\x7f"
                                                   "ELF helper");
        WriteWhole(root() + "/usr/bin/stray", "\x7f"
                                              "ELF stray");
        WriteWhole(admin() + "/status",
                   "Package: tool\nStatus: install ok installed\nArchitecture: amd64\nVersion: 1:2.5-3\n"
                   "Maintainer: Ada Maintainer <ada@example.org>\nDescription: A made-up tool\n long text\n\n"
                   "Package: libhelp\nStatus: install ok installed\nArchitecture: i386\nVersion: 0.9\n"
                   "Maintainer: Helpers <h@example.org>\nDescription: helper library\n\n"
                   "Package: libhelp\nStatus: install ok installed\nArchitecture: amd64\nVersion: 1.0\n"
                   "Maintainer: Helpers <h@example.org>\nDescription: helper library\n");
        // tool lists its program the old way, through /bin; both list the shared folder.
        WriteWhole(admin() + "/info/tool.list",
                   "/.\n" + root() + "\n" + root() + "/bin\n" + root() + "/bin/tool\n");
        WriteWhole(admin() + "/info/libhelp:amd64.list",
                   "/.\n" + root() + "\n" + root() + "/usr/bin/lib-helper\n");
        WriteWhole(docs() + "/tool/copyright", "Files: *\nCopyright: 2026 Ada Maintainer\n");
    }

    std::string admin() const { return temp_ / "dpkg"; }
    std::string docs() const { return temp_ / "doc"; }
    std::string root() const { return temp_ / "root"; }
    // The database without a cache file, and with one of its own.
    platform::host::PackageIndex::Places places() const {
        return {admin(), docs(), {root(), root() + "/usr"}, {}};
    }
    std::string cacheFile() const { return temp_ / "cache/quenvary/package-index"; }
    platform::host::PackageIndex::Places cachedPlaces() const {
        auto cached = places();
        cached.cache = cacheFile();
        return cached;
    }

    // Marks the database as changed, as dpkg does when it writes its status file.
    void TouchStatus(int secondsAhead) {
        struct stat st {};
        ASSERT_EQ(::stat((admin() + "/status").c_str(), &st), 0);
        const struct utimbuf times { st.st_atime, st.st_mtime + secondsAhead };
        ASSERT_EQ(::utime((admin() + "/status").c_str(), &times), 0);
    }

    ScratchFolder temp_;
};

} // namespace quenvary::hosttest
