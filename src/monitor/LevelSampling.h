// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "monitor/SystemLevelSample.h"
#include "platform/MemoryApi.h"

#include <string>

namespace quenvary::platform {
class SystemApi;
}

namespace quenvary::monitor {

// The texts of the memory page's "Free space in page file:" row.
struct PageFileLabels {
    std::string Label2_0 = "Total :";  // free page file, whole megabytes ("512 Mb")
    std::string Label2_10 = "Total :"; // free share of the page file ("(50%)")
};

// The page-file row's texts for a memory record: megabytes of 1048576 bytes, cut to a whole
// number, and the free share cut to a whole percent; a machine without a page file shows
// "0 Mb" and "(0%)".
PageFileLabels PageFileLabelTexts(const platform::MemoryStatus& record);

// The memory fields of a sample from a memory record. A share whose total is 0 cannot be taken
// and keeps the value the sample had. Without the address space the virtual-memory fields keep
// theirs too.
void FillMemoryLevels(const platform::MemoryStatus& record, SystemLevelSample& sample,
                      bool withAddressSpace = true);

// The readings one sample takes; a field whose reading is not taken keeps its value.
struct SampleReadings {
    bool memory = true;
    bool addressSpace = true; // this process's limit and size: the virtual-memory fields
    bool drive = true;
    bool processor = true;
};

// Measures the system levels the graphs draw. Each sampler keeps its own previous processor
// readings, so each reading spans the time since that sampler's last one: a graph that shared
// them with another graph sampling a moment earlier would measure intervals far shorter than the
// system's idle counter can resolve, and draw its noise. Runs on the window's thread only.
class LevelSampling {
public:
    LevelSampling(platform::SystemApi& system, platform::MemoryApi& memory);

    // True when the system belongs to the NT family.
    bool IsWindowsNT();
    // Seeds the previous readings. Only the NT family is measured: on Windows 95/98/ME (which
    // the program refuses at start) the counter neither starts nor reads.
    void StartCpuCounter(bool isNT);
    // Processor load in percent since the previous reading, not clamped to 0-100; -1 when a
    // query fails, which leaves the previous readings as they were.
    float ReadCpuUsage(bool isNT);
    // The NT counter holds nothing open, so there is nothing to stop.
    void StopCpuCounter(bool isNT);
    // A fresh memory record into the sample's memory fields and the page-file row's texts;
    // without the address space, the machine's figures only.
    void ReadMemoryLevels(SystemLevelSample& sample, PageFileLabels& labels, bool withAddressSpace = true);
    // The drive's sizes into the sample's five disk fields; all five are 0 when the drive
    // cannot be read.
    void ReadDiskLevels(const std::string& drive, SystemLevelSample& sample);
    // The system's folder; empty when the call fails or the folder does not fit in 254
    // characters.
    std::string GetWindowsFolder();

private:
    // The previous processor readings, in units of 100 ns.
    struct CpuCounterReadings {
        std::uint64_t PreviousIdleTime = 0;
        std::uint64_t PreviousSystemTime = 0;
    };

    platform::SystemApi& system_;
    platform::MemoryApi& memory_;
    CpuCounterReadings previous_;
};

} // namespace quenvary::monitor
