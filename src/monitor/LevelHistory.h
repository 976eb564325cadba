// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "monitor/LevelSampling.h"
#include "monitor/SystemLevelSample.h"

#include <string>
#include <vector>

namespace quenvary::monitor {

// The samples of one graph, one slot per pixel column, index 0 the oldest and the newest always
// in the last slot. FirstValidIndex is the slot just before the oldest one that holds a real
// sample.
class LevelHistory {
public:
    // width is the graph's inner width in pixels; a graph has at least one column.
    LevelHistory(LevelSampling& sampling, int width, bool isNT);

    // Moves every sample one slot towards the oldest and measures a new one into the last slot.
    // A field a reading cannot set, or that is not read, keeps the value of the previous newest
    // sample.
    void TakeSample(PageFileLabels& labels, SampleReadings readings = {});
    // TakeSample, then the newest sample with the load percentages as whole numbers.
    SystemLevels GetCurrentSystemLevels(PageFileLabels& labels);
    // The newest sample with the load percentages as whole numbers.
    SystemLevels NewestLevels() const;

    const std::vector<SystemLevelSample>& LevelHistorySlots() const { return slots_; }
    int FirstValidIndex() const { return firstValidIndex_; }
    int Width() const { return static_cast<int>(slots_.size()); }

    // The monitored drive.
    std::string HDDriveLetter = "C:\\";

private:
    LevelSampling& sampling_;
    bool isNT_;
    std::vector<SystemLevelSample> slots_;
    int firstValidIndex_;
};

} // namespace quenvary::monitor
