// SPDX-License-Identifier: GPL-3.0-or-later
#include "process/FileDetails.h"

namespace quenvary::process {

FileDetails ReadFileDetails(platform::FileApi& files, platform::ProcessApi& processes, const std::string& path,
                            std::uint32_t processId) {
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

std::string SizeLine(const FileDetails& details) {
    if (!details.answered)
        return kNoAnswerLine;
    if (details.owner)
        return "owned by " + *details.owner + ": file not readable";
    return (details.size ? std::to_string(*details.size) : std::string()) + " Byte";
}

std::string DescriptionLine(const FileDetails& details) {
    return details.namedByKernel ? kKernelNameLine : details.record.FileDescription;
}

} // namespace quenvary::process
