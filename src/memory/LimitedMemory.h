// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/MemoryApi.h"

#include <cstdint>
#include <unordered_map>

namespace quenvary::memory {

// The system's memory with a cap on what one optimization may hold: a block that would pass the
// cap is refused as the system refuses one when it runs short, so the run ends its allocation
// there and gives everything back as it always does. The cap comes on top of the system's own
// reserve, never in place of it. Every figure is the system's.
class LimitedMemory final : public platform::MemoryApi {
public:
    LimitedMemory(platform::MemoryApi& memory, std::uint64_t limitBytes)
        : memory_(memory), limitBytes_(limitBytes) {}

    platform::MemoryStatus GlobalMemoryStatus() override { return memory_.GlobalMemoryStatus(); }
    platform::HANDLE GlobalAlloc(std::uint32_t flags, std::uint64_t bytes) override;
    bool GlobalFree(platform::HANDLE handle) override;
    std::optional<std::uint64_t> PageCacheBytes() override { return memory_.PageCacheBytes(); }
    platform::PageCounters ReadPageCounters() override { return memory_.ReadPageCounters(); }
    std::optional<double> MemoryStallPercent() override { return memory_.MemoryStallPercent(); }
    std::optional<platform::GroupMemory> MemoryGroup() override { return memory_.MemoryGroup(); }

    std::uint64_t heldBytes() const { return heldBytes_; }

private:
    platform::MemoryApi& memory_;
    std::uint64_t limitBytes_;
    std::uint64_t heldBytes_ = 0;
    std::unordered_map<platform::HANDLE, std::uint64_t> blocks_; // handle -> bytes
};

} // namespace quenvary::memory
