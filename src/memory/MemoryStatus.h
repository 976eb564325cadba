#pragma once
#include "platform/MemoryApi.h"

#include <cstdint>
#include <string>

namespace quenvary::platform {
class WindowApi;
}

namespace quenvary::memory {

// The main window's controls that carry the memory figures. Their texts are the figures' only
// store: the other parts of the program read them back as leading numbers. The window keeps
// one of these and mirrors it into its labels; a fresh one holds the texts the window shows
// before the first snapshot.
struct MemoryLabels {
    std::string lblavailableRAM = "Label2";  // hidden: free physical memory, "123.40 MB"
    std::string LblMaxPhyicalRam = "Label2"; // hidden: total physical memory, "512 Mb"
    std::string Label2_3 = "Total :";        // `Label2(3)`: top of the memory scale
    std::string Label2_15 = "Total :";       // `Label2(15)`: three quarters of the scale
    std::string Label2_9 = "Total :";        // `Label2(9)`: half of the scale
    std::string Label2_16 = "Total :";       // `Label2(16)`: a quarter of the scale
    std::string Label2_5 = "Total :";        // `Label2(5)`: free physical memory, "123 Mb"
    std::string Label2_7 = "Total :";        // `Label2(7)`: free share of the total, "(24%)"
    // Value of `ProgressBar1`, the window's invisible progress bar.
    std::int64_t ProgressBar1 = 0;
};

// Megabytes of the memory optimizer in tenths: b / 1044032 rounded to the nearest tenth, halves
// upward. Computed in integers, so every 64-bit byte count gives its exact figure.
std::uint64_t MegabyteTenths(std::uint64_t bytes);

// Turns the system's memory record into the texts of the memory page. Every step is tried on
// its own: a step whose figure cannot be made leaves its label as it was.
class MemoryStatus {
public:
    MemoryStatus(platform::MemoryApi& memory, platform::WindowApi& windows);

    // Lets waiting window messages run, takes a fresh record, and writes the progress bar value,
    // `lblavailableRAM` and `LblMaxPhyicalRam`.
    void GetMemoryStatus(MemoryLabels& labels);

    // GetMemoryStatus, then the visible figures, each read back from the texts already written.
    void RefreshMemoryDisplay(MemoryLabels& labels);

private:
    platform::MemoryApi& memory_;
    platform::WindowApi& windows_;
    platform::MemoryStatus record_;
};

} // namespace quenvary::memory
