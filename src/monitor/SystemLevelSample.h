// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstdint>

namespace quenvary::monitor {

// One sample of the system levels. Byte counts are 64-bit: 32-bit fields would wrap on any
// machine with 4 GiB or more. The memory fields ending in "AvailablePercent" hold the share in
// use; HDAvailablePercent holds the free share. The disk fields are whole bytes.
struct SystemLevelSample {
    float CPULoadPercent = 0; // -1 when the reading failed
    float MemoryLoadPercent = 0;
    std::uint64_t PhysicalMemoryTotal = 0;
    std::uint64_t PhysicalMemoryAvailable = 0;
    float PhysicalMemoryAvailablePercent = 0;
    std::uint64_t PageFileTotal = 0;
    std::uint64_t PageFileAvailable = 0;
    float PageFileAvailablePercent = 0;
    std::uint64_t VirtualMemoryTotal = 0;
    std::uint64_t VirtualMemoryAvailable = 0;
    float VirtualMemoryAvailablePercent = 0;
    std::uint64_t HDTotalBytes = 0;
    std::uint64_t HDTotalFreeBytes = 0;
    std::uint64_t HDAvailableFreeBytes = 0;
    std::uint64_t HDTotalBytesUsed = 0;
    float HDAvailablePercent = 0;

    bool operator==(const SystemLevelSample&) const = default;
};

// The newest sample as GetCurrentSystemLevels hands it out: the two load percentages as whole
// numbers (halves to the even neighbour), everything else as sampled.
struct SystemLevels {
    std::int32_t CPULoadPercent = 0;
    std::int32_t MemoryLoadPercent = 0;
    std::uint64_t PhysicalMemoryTotal = 0;
    std::uint64_t PhysicalMemoryAvailable = 0;
    float PhysicalMemoryAvailablePercent = 0;
    std::uint64_t PageFileTotal = 0;
    std::uint64_t PageFileAvailable = 0;
    float PageFileAvailablePercent = 0;
    std::uint64_t VirtualMemoryTotal = 0;
    std::uint64_t VirtualMemoryAvailable = 0;
    float VirtualMemoryAvailablePercent = 0;
    std::uint64_t HDTotalBytes = 0;
    std::uint64_t HDTotalFreeBytes = 0;
    std::uint64_t HDAvailableFreeBytes = 0;
    std::uint64_t HDTotalBytesUsed = 0;
    float HDAvailablePercent = 0;
};

} // namespace quenvary::monitor
