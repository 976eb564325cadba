// SPDX-License-Identifier: GPL-3.0-or-later
#include "process/FileDetails.h"

namespace quenvary::process {

// Collects what can be told of a process's file and words it as lines to show. This overload asks
// the file system; the one taking a ProcessRecord first settles the cases that need no file access
// and otherwise calls this one. SizeLine and DescriptionLine only read the finished FileDetails.
FileDetails ReadFileDetails(platform::FileApi& files, platform::ProcessApi& processes,
                            const std::string& path, std::uint32_t processId) {
    FileDetails details;
    if (path.empty()) {
        if (processId != 0)
            details.owner = processes.ProcessOwnerName(processId);
        return details;
    }
    if (!files.Answers(path)) {
        details.answered = false;
        return details;
    }
    details.size = files.GetFileSize(path);
    FileVersionReader reader(files);
    details.record = reader.GetFileVersionRecord(path);
    // A mount that stopped answering during these calls made them fail, not the file.
    details.answered = files.Answers(path);
    return details;
}

FileDetails ReadFileDetails(platform::FileApi& files, platform::ProcessApi& processes,
                            const ProcessRecord& record) {
    FileDetails details;
    // A deleted file is settled first, so its old path is never looked up.
    if (record.fileDeleted)
        details.fileDeleted = true;
    else if (record.path.empty() && !record.owner.empty())
        details.owner = record.owner;
    else
        details = ReadFileDetails(files, processes, record.path, record.id);
    // Set after the branches, because the last one replaces details as a whole.
    details.namedByKernel = record.NamedByKernel();
    return details;
}

// The order matters: without an answer the other fields say nothing reliable, so that case goes
// first.
std::string SizeLine(const FileDetails& details) {
    if (!details.answered)
        return kNoAnswerLine;
    if (details.fileDeleted)
        return kDeletedFileLine;
    if (details.owner)
        return "owned by " + *details.owner + ": file not readable";
    return (details.size ? std::to_string(*details.size) : std::string()) + " Byte";
}

std::string DescriptionLine(const FileDetails& details) {
    return details.namedByKernel ? kKernelNameLine : details.record.FileDescription;
}

} // namespace quenvary::process
