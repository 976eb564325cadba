// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sim/SimMemory.h"

#include <algorithm>

namespace quenvary::platform::sim {

// Hands out made-up block addresses and moves their byte counts between the machine's available
// memory, its memory group if it has one, and liveBlocks. GlobalFree looks up the size there, so
// an unknown or already freed handle changes no figures and gives false. Both functions record
// every call, failed ones included.
HANDLE SimMemory::GlobalAlloc(std::uint32_t flags, std::uint64_t bytes) {
    // Counted before any check, so refused calls use up a number too.
    const int call = allocCalls_++;
    const auto& refused = machine_.refusedAllocations;
    HANDLE handle = 0;
    auto& group = machine_.memoryGroup;
    if (bytes > 0 && bytes <= machine_.memory.availPhys && (!group || bytes <= group->available) &&
        std::find(refused.begin(), refused.end(), call) == refused.end()) {
        // The step leaves at least 8 spare bytes: 8 bytes advance it by 16, 9 bytes by 24.
        handle = nextBlock_;
        // Blocks lie one after another, 8-byte aligned, as the system's heap gives them.
        nextBlock_ += (bytes + 15) / 8 * 8;
        machine_.memory.availPhys -= bytes;
        if (group)
            group->available -= bytes;
        liveBlocks[handle] = bytes;
    }
    calls.push_back({RecordedMemoryCall::Kind::Alloc, flags, handle});
    return handle;
}

bool SimMemory::GlobalFree(HANDLE handle) {
    calls.push_back({RecordedMemoryCall::Kind::Free, 0, handle});
    const auto block = liveBlocks.find(handle);
    if (block == liveBlocks.end())
        return false;
    machine_.memory.availPhys += block->second;
    if (machine_.memoryGroup)
        machine_.memoryGroup->available += block->second;
    liveBlocks.erase(block);
    return true;
}

} // namespace quenvary::platform::sim
