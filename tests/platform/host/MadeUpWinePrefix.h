// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A made-up Wine prefix holding one of the PE fixtures, for the tests of Windows programs under
// Wine: drive_c with the program, dosdevices/c: leading to it and dosdevices/z: leading to the
// root folder, as Wine sets them up.
#include "platform/host/HostTestSupport.h"

#include <filesystem>
#include <string>

namespace quenvary::hosttest {

class MadeUpWinePrefix {
public:
    explicit MadeUpWinePrefix(const std::string& fixture = "english64.exe") : fixture_(fixture) {
        namespace fs = std::filesystem;
        fs::create_directories(prefix() + "/dosdevices");
        fs::create_directories(prefix() + "/drive_c/Program Files/Sample Works");
        fs::create_directories(prefix() + "/drive_c/windows/system32");
        fs::create_directory_symlink("../drive_c", prefix() + "/dosdevices/c:");
        fs::create_directory_symlink("/", prefix() + "/dosdevices/z:");
        fs::copy_file(std::string(QUENVARY_FIXTURES_DIR) + "/pe/" + fixture, program());
        fs::copy_file(std::string(QUENVARY_FIXTURES_DIR) + "/pe/noversion64.exe",
                      prefix() + "/drive_c/windows/system32/notepad.exe");
    }

    std::string prefix() const { return folder_ / "wine prefix"; }
    // A place beside the prefix, outside it.
    std::string outside() const { return folder_.str(); }
    // The program's Unix path, every link resolved, as the process list shows it.
    std::string program() const { return prefix() + "/drive_c/Program Files/Sample Works/" + fixture_; }

private:
    std::string fixture_;
    ScratchFolder folder_;
};

} // namespace quenvary::hosttest
