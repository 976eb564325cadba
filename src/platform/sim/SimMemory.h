// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/MemoryApi.h"
#include "platform/sim/SimMachine.h"

#include <map>
#include <vector>

namespace quenvary::platform::sim {

// The machine's memory: blocks come out of memory.availPhys and go back into it; every call is
// recorded.
class SimMemory final : public MemoryApi {
public:
    explicit SimMemory(SimMachine& machine) : machine_(machine) {}
    MemoryStatus GlobalMemoryStatus() override { return machine_.memory; }
    HANDLE GlobalAlloc(std::uint32_t flags, std::uint64_t bytes) override;
    bool GlobalFree(HANDLE handle) override;
    std::optional<std::uint64_t> PageCacheBytes() override { return machine_.pageCacheBytes; }
    PageCounters ReadPageCounters() override { return machine_.pageCounters; }
    std::optional<double> MemoryStallPercent() override { return machine_.memoryStallPercent; }
    std::optional<GroupMemory> MemoryGroup() override { return machine_.memoryGroup; }

    std::vector<RecordedMemoryCall> calls;
    std::map<HANDLE, std::uint64_t> liveBlocks; // handle -> bytes taken from availPhys

private:
    SimMachine& machine_;
    HANDLE nextBlock_ = 0x00150000;
    int allocCalls_ = 0;
};

} // namespace quenvary::platform::sim
