// SPDX-License-Identifier: GPL-3.0-or-later
#include "monitor/LevelHistory.h"

#include "support/Numbers.h"

#include <algorithm>

namespace quenvary::monitor {

// Keeps a fixed number of system samples that shift one slot per reading, and turns the newest
// into the levels handed to callers. TakeSample moves the slots, then has the sampling object fill
// the last one in place, so a skipped reading leaves the older figure there. The sampling object
// is held by reference and must outlive the history.
LevelHistory::LevelHistory(LevelSampling& sampling, int width, bool isNT)
    : sampling_(sampling), isNT_(isNT), slots_(static_cast<std::size_t>(std::max(width, 1))),
      firstValidIndex_(static_cast<int>(slots_.size()) - 1) {}

void LevelHistory::TakeSample(PageFileLabels& labels, SampleReadings readings) {
    // The slots are sized once; a sample moves them in place.
    std::copy(slots_.begin() + 1, slots_.end(), slots_.begin());
    // With five slots the index runs 4, 3, 2, 1, 0 and then stays at 0.
    if (firstValidIndex_ > 0)
        --firstValidIndex_;
    SystemLevelSample& newest = slots_.back();
    if (readings.memory)
        sampling_.ReadMemoryLevels(newest, labels, readings.addressSpace);
    if (readings.drive)
        sampling_.ReadDiskLevels(HDDriveLetter, newest);
    if (readings.processor)
        newest.CPULoadPercent = sampling_.ReadCpuUsage(isNT_);
}

SystemLevels LevelHistory::GetCurrentSystemLevels(PageFileLabels& labels) {
    TakeSample(labels);
    return NewestLevels();
}

SystemLevels LevelHistory::NewestLevels() const {
    const SystemLevelSample& s = slots_.back();
    // Only the two load figures are rounded, halves to the even number: 12.5 gives 12.
    return {static_cast<std::int32_t>(support::RoundHalfEven(s.CPULoadPercent)),
            static_cast<std::int32_t>(support::RoundHalfEven(s.MemoryLoadPercent)),
            s.PhysicalMemoryTotal,
            s.PhysicalMemoryAvailable,
            s.PhysicalMemoryAvailablePercent,
            s.PageFileTotal,
            s.PageFileAvailable,
            s.PageFileAvailablePercent,
            s.VirtualMemoryTotal,
            s.VirtualMemoryAvailable,
            s.VirtualMemoryAvailablePercent,
            s.HDTotalBytes,
            s.HDTotalFreeBytes,
            s.HDAvailableFreeBytes,
            s.HDTotalBytesUsed,
            s.HDAvailablePercent};
}

} // namespace quenvary::monitor
