// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/FileApi.h"
#include "platform/sim/SimMachine.h"

#include <string>

namespace quenvary::platform::sim {

// The machine's files, a map of path to content, with paths compared as Windows compares them.
class SimFiles final : public FileApi {
public:
    explicit SimFiles(SimMachine& machine) : machine_(machine) {}
    // A file, a folder that holds a listed file, or the root of a drive.
    bool FileExists(const std::string& path) override;
    bool WritePrivateProfileString(const std::string& section, const std::string& key,
                                   const std::string& value, const std::string& file) override;
    // A listed file only; a folder has no content.
    std::optional<std::string> ReadFileBytes(const std::string& path, std::size_t maxBytes) override;
    std::optional<std::string> ReadFileRange(const std::string& path, std::uint64_t offset,
                                             std::size_t length) override;
    // Fails for a path through a listed file (a file is no folder) and for a folder.
    bool WriteWholeFile(const std::string& path, const std::string& content) override;
    std::optional<std::uint64_t> GetFileSize(const std::string& path) override;
    // The machine's files are all readable: only a missing one has a problem.
    std::string ReadProblem(const std::string& path) override;

private:
    SimMachine& machine_;
};

} // namespace quenvary::platform::sim
