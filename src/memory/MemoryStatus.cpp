// SPDX-License-Identifier: GPL-3.0-or-later
#include "memory/MemoryStatus.h"

#include "platform/ClockApi.h"
#include "platform/WindowApi.h"
#include "support/Numbers.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>

namespace quenvary::memory {

namespace {

constexpr std::uint64_t kBytesPerMegabyte = 1044032;

// Runs one step; a step whose figure cannot be made is skipped, and the next one runs.
template <typename Step> void OnItsOwn(Step&& step) {
    try {
        step();
    } catch (const std::exception&) {
    }
}

std::string Mb(std::int64_t megabytes) {
    return support::DecimalText(megabytes) + " Mb";
}

// "0.00": tenths never need the second decimal, so it is always 0. The decimal point is "."
// whatever the user's locale: a figure read back from the label with "." as the decimal point
// must be the figure itself, and a "," would cut it down to the whole megabytes.
std::string TwoDecimals(std::uint64_t tenths) {
    return support::DecimalText(static_cast<std::int64_t>(tenths / 10)) + "." +
           static_cast<char>('0' + tenths % 10) + "0";
}

// The total is kept as a 32-bit whole number of megabytes, halves going to the even neighbour.
std::int64_t WholeMegabytes(std::uint64_t tenths) {
    const std::int64_t whole = support::RoundHalfEven(static_cast<double>(tenths) / 10.0);
    if (whole > std::numeric_limits<std::int32_t>::max())
        throw std::overflow_error("total beyond a 32-bit number of megabytes");
    return whole;
}

// floor(100 * A / T) on the megabyte figures; there is none without a total.
std::int64_t ProgressValue(std::uint64_t availableTenths, std::uint64_t totalTenths) {
    if (totalTenths == 0)
        throw std::domain_error("no total");
    return static_cast<std::int64_t>(100 * availableTenths / totalTenths);
}

} // namespace

std::uint64_t MegabyteTenths(std::uint64_t bytes) {
    // floor(b / 1044032 * 10 + 0.5) = floor((10 b + 1044032 / 2) / 1044032); 10 b needs more than 64 bits
    // near the top of the range.
    const unsigned __int128 scaled = static_cast<unsigned __int128>(bytes) * 10 + kBytesPerMegabyte / 2;
    return static_cast<std::uint64_t>(scaled / kBytesPerMegabyte);
}

double MemoryFigures::AvailableMegabytes() const {
    return availableTenths ? static_cast<double>(*availableTenths) / 10.0 : 0.0;
}

std::int64_t MemoryFigures::TotalMegabytes() const {
    return totalMegabytes.value_or(0);
}

MemoryLabels LabelTexts(const MemoryFigures& figures) {
    MemoryLabels labels;
    const auto write = [](std::string& text, const std::optional<std::int64_t>& megabytes) {
        if (megabytes)
            text = Mb(*megabytes);
    };
    if (figures.availableTenths)
        labels.lblavailableRAM = TwoDecimals(*figures.availableTenths) + " MB";
    write(labels.LblMaxPhyicalRam, figures.totalMegabytes);
    write(labels.Label2_3, figures.scaleTop);
    write(labels.Label2_15, figures.scaleThreeQuarters);
    write(labels.Label2_9, figures.scaleHalf);
    write(labels.Label2_16, figures.scaleQuarter);
    write(labels.Label2_5, figures.freeMegabytes);
    if (figures.freePercent)
        labels.Label2_7 = "(" + support::DecimalText(*figures.freePercent) + "%)";
    return labels;
}

MemoryStatus::MemoryStatus(platform::MemoryApi& memory, platform::ClockApi& clock,
                           platform::WindowApi& windows)
    : memory_(memory), clock_(clock), windows_(windows) {}

void MemoryStatus::GetMemoryStatus(MemoryFigures& figures) {
    OnItsOwn([&] { clock_.PumpMessages(); });
    // The program may have ended while the messages ran; then nothing more happens.
    if (windows_.HasExited())
        return;
    OnItsOwn([&] { record_ = memory_.MachineMemoryStatus(); });
    const std::uint64_t available = MegabyteTenths(record_.availPhys);
    const std::uint64_t total = MegabyteTenths(record_.totalPhys);
    OnItsOwn([&] {
        figures.ProgressBar1 = ProgressValue(available, total);
        if (AssignProgressBar1)
            AssignProgressBar1(figures.ProgressBar1);
    });
    figures.availableTenths = available;
    OnItsOwn([&] { figures.totalMegabytes = WholeMegabytes(total); });
}

void MemoryStatus::RefreshMemoryDisplay(MemoryFigures& figures) {
    GetMemoryStatus(figures);
    if (windows_.HasExited())
        return;
    // The scale and the free figure follow the figures as shown, which are whole or in tenths.
    const std::int64_t total = figures.TotalMegabytes();
    if (figures.totalMegabytes)
        figures.scaleTop = figures.totalMegabytes;
    figures.scaleHalf = total / 2;
    figures.scaleThreeQuarters = total * 3 / 4;
    figures.scaleQuarter = total / 4;
    // Halves upward: tenths of 5 and more round up.
    figures.freeMegabytes =
        figures.availableTenths ? static_cast<std::int64_t>((*figures.availableTenths + 5) / 10) : 0;
    // The share is taken from the two whole figures on display; without a total it keeps its value.
    const std::int64_t shownTotal = figures.scaleTop.value_or(0);
    if (shownTotal != 0)
        figures.freePercent = *figures.freeMegabytes * 100 / shownTotal;
}

} // namespace quenvary::memory
