#pragma once
#include "platform/Types.h"

#include <cstdint>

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

class MemoryApi {
public:
    virtual ~MemoryApi() = default;
    virtual MemoryStatus GlobalMemoryStatus() = 0;
    // A block of real memory, or 0 when the system refuses it. The block's pages are taken at
    // once. A memory that hands out no blocks (a test's stand-in) refuses every request.
    virtual HANDLE GlobalAlloc(std::uint32_t /*flags*/, std::uint64_t /*bytes*/) { return 0; }
    // Gives a block back. False for 0, a handle that was never given, or one already freed.
    virtual bool GlobalFree(HANDLE /*handle*/) { return false; }
};

} // namespace quenvary::platform
