// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/Types.h"

#include <cstdint>
#include <optional>

namespace quenvary::platform {

// The system's memory record. Every byte count is 64-bit.
struct MemoryStatus {
    std::uint32_t memoryLoad = 0; // percent of physical memory in use
    std::uint64_t totalPhys = 0;
    std::uint64_t availPhys = 0;
    std::uint64_t totalPageFile = 0;
    std::uint64_t availPageFile = 0;
    std::uint64_t totalVirtual = 0;
    std::uint64_t availVirtual = 0;
};

// GlobalAlloc flags the program uses.
inline constexpr std::uint32_t GMEM_FIXED = 0x0000;
inline constexpr std::uint32_t GMEM_MOVEABLE = 0x0002;
inline constexpr std::uint32_t GMEM_ZEROINIT = 0x0040;

// The kernel's running counts of pages read back in and written out, since it started. A count
// the machine does not keep is nothing.
struct PageCounters {
    std::optional<std::uint64_t> majorFaults;  // faults that had to read a page in
    std::optional<std::uint64_t> refaultsAnon; // evicted anonymous pages that were needed again
    std::optional<std::uint64_t> refaultsFile; // evicted cached file pages that were needed again
    std::optional<std::uint64_t> swapIns;      // pages read back from swap
    std::optional<std::uint64_t> swapOuts;     // pages written out to swap
    std::uint64_t pageBytes = 4096;
};

// The memory control group that holds the program where its limit is narrower than the machine:
// its limit, what may still be taken in it (the room below the limit plus the group's own
// reclaimable file pages, as the machine's available memory counts them) and its page cache.
struct GroupMemory {
    std::uint64_t limit = 0;
    std::uint64_t available = 0;
    std::optional<std::uint64_t> pageCache;
};

class MemoryApi {
public:
    virtual ~MemoryApi() = default;
    virtual MemoryStatus GlobalMemoryStatus() = 0;
    // The same record without this process's address space (totalVirtual and availVirtual 0):
    // the machine's figures, read without the calls for the process's own limit and size.
    virtual MemoryStatus MachineMemoryStatus() {
        MemoryStatus status = GlobalMemoryStatus();
        status.totalVirtual = status.availVirtual = 0;
        return status;
    }
    // A block of real memory, or 0 when the system refuses it. The block's pages are taken at
    // once. A memory that hands out no blocks (a test's stand-in) refuses every request.
    virtual HANDLE GlobalAlloc(std::uint32_t /*flags*/, std::uint64_t /*bytes*/) { return 0; }
    // Gives a block back. False for 0, a handle that was never given, or one already freed.
    virtual bool GlobalFree(HANDLE /*handle*/) { return false; }

    // What an optimization's receipt measures beyond the memory record; nothing where the machine
    // keeps no such figure. The bytes of the page cache.
    virtual std::optional<std::uint64_t> PageCacheBytes() { return std::nullopt; }
    virtual PageCounters ReadPageCounters() { return {}; }
    // The share of the last 10 s in which every task waited for memory, in percent.
    virtual std::optional<double> MemoryStallPercent() { return std::nullopt; }
    // The group an optimization is held in; nothing where the machine's memory is the limit.
    virtual std::optional<GroupMemory> MemoryGroup() { return std::nullopt; }
};

} // namespace quenvary::platform
