#pragma once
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

class MemoryApi {
public:
    virtual ~MemoryApi() = default;
    virtual MemoryStatus GlobalMemoryStatus() = 0;
};

} // namespace quenvary::platform
