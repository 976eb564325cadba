// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/ShellApi.h"
#include "platform/sim/SimPlatform.h"

#include <vector>

namespace quenvary::platform::sim {

// The machine's shell: records every document it is handed, and gives one drawn icon to every
// file and process module of the machine.
class SimShell final : public ShellApi {
public:
    explicit SimShell(SimMachine& machine) : machine_(machine) {}
    int ShellExecute(const std::string& verb, const std::string& file, const std::string& parameters,
                     const std::string& directory, int showCommand) override;
    std::optional<FileIcons> SHGetFileInfo(const std::string& path) override;

    std::vector<RecordedShellExecute> calls;

private:
    SimMachine& machine_;
};

} // namespace quenvary::platform::sim
