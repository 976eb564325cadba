// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/ProcessFiguresApi.h"
#include "platform/host/BoundedCall.h"
#include "platform/host/FdFiles.h"

#include <chrono>
#include <memory>

namespace quenvary::platform::host {

// The memory a process of the Linux host really holds, from /proc/<pid>/smaps_rollup, and the
// application it belongs to, from /proc/<pid>/cgroup. Each is one open and one read relative
// to /proc, held open.
//
// The kernel writes smaps_rollup while it holds the lock of the process's address space, which
// a thread of that process faulting in a page of a file on a stopped mount keeps held. So the
// read runs as a bounded call: a process whose memory does not answer within the limit counts
// as not answering until that read returns, and further reads of it fail at once. The reads of
// many processes run one after another on one thread, each within the limit on its own.
class HostProcessFigures final : public ProcessFiguresApi {
public:
    // mounts: shared with the platform's other bounded readers (its threads and what is stuck).
    explicit HostProcessFigures(std::shared_ptr<StuckMounts> mounts = std::make_shared<StuckMounts>(),
                                std::chrono::milliseconds limit = kFileAnswerLimit);

    // NotReadable where the kernel refuses another user's process (or a text it cannot read);
    // Ended where there is no such process, or it has no address space (it is ending, or it is
    // one of the kernel's own threads).
    ProcessMemory ReadProcessMemory(std::uint32_t processId) override;
    std::vector<ProcessMemory> ReadProcessMemories(const std::vector<std::uint32_t>& processIds) override;
    ProcessApplication ReadProcessApplication(std::uint32_t processId) override;

private:
    std::shared_ptr<StuckMounts> mounts_;
    std::chrono::milliseconds limit_;
    std::shared_ptr<const UniqueFd> proc_; // /proc; shared with reads that may outlive this
};

} // namespace quenvary::platform::host
