// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the details frame shows of a row's file, read in one go so it can be read away from the
// window's thread.
#include "platform/FileApi.h"
#include "platform/ProcessApi.h"
#include "process/FileVersion.h"
#include "process/ProcessRecord.h"

#include <cstdint>
#include <optional>
#include <string>

namespace quenvary::process {

struct FileDetails {
    // False when the file's mount has stopped answering: nothing else was asked.
    bool answered = true;
    std::optional<std::uint64_t> size;
    FileVersionRecord record;
    // For a row without a path: the account that owns the process, where the system tells.
    std::optional<std::string> owner;
    // The row's name is the kernel's, which the process set itself (NamedByKernel).
    bool namedByKernel = false;
    // The process's file was deleted since it started: what is at its path now is not its file,
    // and nothing was read there.
    bool fileDeleted = false;
};

// The size, version record and (for a row without a path) owner of the process's file. Each
// call uses its own version reader, so calls may run side by side. An empty path gives an
// empty record, as the reader does.
FileDetails ReadFileDetails(platform::FileApi& files, platform::ProcessApi& processes,
                            const std::string& path, std::uint32_t processId);

// The details of a record's file: as above for its path, identifier and owner, and nothing read
// where its file was deleted since it started.
FileDetails ReadFileDetails(platform::FileApi& files, platform::ProcessApi& processes,
                            const ProcessRecord& record);

// The text of the size line: the size and " Byte"; for a file that did not answer, or a
// process whose file this user may not read or that was deleted, what is known instead.
std::string SizeLine(const FileDetails& details);

// The text of the description line: the file's description; for a row named by the kernel,
// that its name is only what the process calls itself.
std::string DescriptionLine(const FileDetails& details);

inline constexpr const char* kNoAnswerLine = "no answer: file could not be read";
inline constexpr const char* kDeletedFileLine = "file deleted since it started";
inline constexpr const char* kKernelNameLine = "name set by the process itself (kernel name)";

} // namespace quenvary::process
