// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/MemoryApi.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace quenvary::platform {
class ClockApi;
class WindowApi;
} // namespace quenvary::platform

namespace quenvary::memory {

// The memory figures of the main window as numbers, sampled once per tick of Timer1. The memory
// page's labels are written from them, and every other reader (the automatic optimization, the
// threshold slider, the graphs and the tray) takes its figure from here: each figure is exactly
// the number its label's text reads as, so a reader gets what the user sees. A figure no snapshot
// has written yet is empty, and reads as its label's design text does: 0.
struct MemoryFigures {
    std::optional<std::uint64_t> availableTenths;   // lblavailableRAM: A, tenths of a megabyte ("123.40 MB")
    std::optional<std::int64_t> totalMegabytes;     // LblMaxPhyicalRam: T, whole megabytes ("512 Mb")
    std::optional<std::int64_t> scaleTop;           // `Label2(3)`: LblMaxPhyicalRam's figure
    std::optional<std::int64_t> scaleThreeQuarters; // `Label2(15)`
    std::optional<std::int64_t> scaleHalf;          // `Label2(9)`
    std::optional<std::int64_t> scaleQuarter;       // `Label2(16)`
    std::optional<std::int64_t> freeMegabytes;      // `Label2(5)`: F, whole megabytes ("123 Mb")
    std::optional<std::int64_t> freePercent;        // `Label2(7)`: free share of the total ("(24%)")
    // Value of `ProgressBar1`, the window's invisible progress bar.
    std::int64_t ProgressBar1 = 0;

    // The free physical memory in megabytes as lblavailableRAM shows it, one decimal.
    double AvailableMegabytes() const;
    // The total physical memory in whole megabytes as LblMaxPhyicalRam shows it.
    std::int64_t TotalMegabytes() const;
};

// The texts of the labels that show the memory figures.
struct MemoryLabels {
    std::string lblavailableRAM = "Label2";  // hidden
    std::string LblMaxPhyicalRam = "Label2"; // hidden
    std::string Label2_3 = "Total :";
    std::string Label2_15 = "Total :";
    std::string Label2_9 = "Total :";
    std::string Label2_16 = "Total :";
    std::string Label2_5 = "Total :";
    std::string Label2_7 = "Total :";
};

// The labels' texts for the figures; a figure not yet written keeps its label's design text.
MemoryLabels LabelTexts(const MemoryFigures& figures);

// Megabytes of the memory optimizer in tenths: b / 1044032 rounded to the nearest tenth, halves
// upward. Computed in integers, so every 64-bit byte count gives its exact figure.
std::uint64_t MegabyteTenths(std::uint64_t bytes);

// Turns the system's memory record into the memory page's figures. Every step is tried on its
// own: a step whose figure cannot be made leaves that figure as it was.
class MemoryStatus {
public:
    MemoryStatus(platform::MemoryApi& memory, platform::ClockApi& clock, platform::WindowApi& windows);

    // Lets waiting window messages run, takes a fresh record, and writes the progress bar value,
    // the free and the total memory.
    void GetMemoryStatus(MemoryFigures& figures);

    // GetMemoryStatus, then the visible figures, each from the figures already shown.
    void RefreshMemoryDisplay(MemoryFigures& figures);

    // The system's memory record of the last snapshot: the machine's figures only, as the page
    // shows no address space and reading it would cost a tick two more calls.
    const platform::MemoryStatus& record() const { return record_; }

    // Given ProgressBar1's value at each snapshot that can compute it, before the texts are written.
    std::function<void(std::int64_t)> AssignProgressBar1;

private:
    platform::MemoryApi& memory_;
    platform::ClockApi& clock_;
    platform::WindowApi& windows_;
    platform::MemoryStatus record_;
};

} // namespace quenvary::memory
