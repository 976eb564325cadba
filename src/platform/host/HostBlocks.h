// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/MemoryApi.h"
#include "platform/Types.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quenvary::platform::host {

// The physical memory the program may take from: the machine's (/proc/meminfo MemTotal and
// MemAvailable), narrowed to the memory control group the program runs in when that group has
// a limit (a group's limit is enforced by its own out-of-memory killer). In a group the room is
// what its limit leaves plus its inactive file pages, which the group gives up first.
struct SystemRoom {
    std::uint64_t total = 0;
    std::uint64_t available = 0;
};
std::optional<SystemRoom> ReadSystemRoom();
// The memory control group with the least room of those above the program that have a limit;
// nothing when none has.
std::optional<GroupMemory> ReadMemoryGroup();

// The memory the optimizer always leaves to the system: 10 % of the physical memory and never
// less than 256 MiB, the level at which the desktop's low-memory daemons start ending programs.
std::uint64_t SafetyFloor(std::uint64_t totalPhys);

// The optimizer's limit from the environment, QUENVARY_OPTIMIZE_LIMIT_MB: nothing when unset;
// a value that is not a whole number of megabytes counts as 0 (every block refused), so a
// mistyped limit never lets a run take all the memory. `complaint` gets a line to show then.
std::optional<std::uint64_t> OptimizeLimitFromText(const char* text, std::string* complaint);

// Real memory in blocks, for GlobalAlloc and GlobalFree. Every page of a block is written when
// it is given, so the block is resident. Blocks of one size are carved from shared mappings of
// about 4 MB (a mapping per 40000-byte block would run into the kernel's map count limit), and
// a mapping goes back to the system (munmap) as soon as its last block is freed.
//
// A request is refused (handle 0) when mapping more memory would leave the system's available
// memory below the safety floor, when the address space limit (RLIMIT_AS) or the system refuses
// the mapping, or when the configured limit on the bytes of blocks held would be passed. When
// such a refusal leaves an optimization with nothing at all, a line on `diagnostics` says why (the
// window shows nothing of it); at most one a second, as an automatic trigger may ask again soon.
class BlockHeap {
public:
    using RoomReader = std::function<std::optional<SystemRoom>()>;

    explicit BlockHeap(std::optional<std::uint64_t> limitBytes = std::nullopt,
                       RoomReader room = ReadSystemRoom, std::ostream& diagnostics = std::cerr);
    ~BlockHeap();
    BlockHeap(const BlockHeap&) = delete;
    BlockHeap& operator=(const BlockHeap&) = delete;

    // The handle is the block's address. GMEM_ZEROINIT is always honoured: new blocks are zero.
    HANDLE Allocate(std::uint32_t flags, std::uint64_t bytes);
    // False for 0, an address that is not the start of a block given here, or a freed block.
    bool Free(HANDLE handle);

    std::uint64_t heldBytes() const { return heldBytes_; }     // bytes of the blocks given
    std::uint64_t mappedBytes() const { return mappedBytes_; } // bytes of the mappings
    std::size_t mappingCount() const { return mappings_.size(); }

private:
    struct Mapping;
    Mapping* MapFor(std::uint64_t bytes);
    // Says why a request was refused while no block is held.
    void TellTookNothing(const std::string& why);

    std::optional<std::uint64_t> limitBytes_;
    RoomReader room_;
    std::ostream* diagnostics_;
    std::chrono::steady_clock::time_point toldNothingAt_{};
    std::map<std::uintptr_t, std::unique_ptr<Mapping>> mappings_; // by start address
    Mapping* lastUsed_ = nullptr;
    std::uint64_t heldBytes_ = 0;
    std::uint64_t mappedBytes_ = 0;
};

} // namespace quenvary::platform::host
