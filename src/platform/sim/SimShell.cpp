// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sim/SimShell.h"

#include "platform/DrawnIcon.h"

#include <QString>

#include <algorithm>

namespace quenvary::platform::sim {

// Plays the shell of a simulated machine: launches are appended to calls instead of being run, and
// icon lookups are answered from the machine's own files and processes.
int SimShell::ShellExecute(const std::string& verb, const std::string& file, const std::string& parameters,
                           const std::string& directory, int showCommand) {
    calls.push_back({verb, file, parameters, directory, showCommand});
    // A Windows ShellExecute result above 32 means success.
    return 42;
}

std::optional<FileIcons> SimShell::SHGetFileInfo(const std::string& path) {
    if (path.empty())
        return std::nullopt;
    // Goes through QString so that letters beyond ASCII also match without regard to case;
    // separators must still be the same.
    const auto same = [&](const std::string& other) {
        return QString::fromStdString(other).compare(QString::fromStdString(path), Qt::CaseInsensitive) == 0;
    };
    bool known = std::any_of(machine_.files.begin(), machine_.files.end(),
                             [&](const auto& file) { return same(file.first); });
    known = known || std::any_of(machine_.processes.begin(), machine_.processes.end(),
                                 [&](const SimProcess& p) { return same(p.modulePath); });
    if (!known)
        return std::nullopt;
    return FileIcons{DrawnExecutableIcon(32), DrawnExecutableIcon(16)};
}

} // namespace quenvary::platform::sim
