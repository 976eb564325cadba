#include "memory/MemoryStatus.h"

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

// floor(value) as a whole number; there is none for a value that is not finite or too large.
std::int64_t WholeFloor(double value) {
    const double whole = std::floor(value);
    if (!std::isfinite(whole) || whole >= 9.2e18 || whole <= -9.2e18)
        throw std::domain_error("no whole number");
    return static_cast<std::int64_t>(whole);
}

std::string Mb(std::int64_t megabytes) {
    return support::DecimalText(megabytes) + " Mb";
}

// "0.00": tenths never need the second decimal, so it is always 0. The decimal point is "."
// whatever the user's locale: the program reads its figures back with "." as the decimal point,
// and a "," would cut every reading down to the whole megabytes.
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

// floor(free / total * 100). Multiplying first keeps whole figures exact: 29 of 100 is 29%, where
// 29 / 100 * 100 in binary floating point comes out just below 29.
std::int64_t Percent(double free, double total) {
    if (total == 0)
        throw std::domain_error("no total");
    return WholeFloor(free * 100.0 / total);
}

} // namespace

std::uint64_t MegabyteTenths(std::uint64_t bytes) {
    // floor(b / 1044032 * 10 + 0.5) = floor((10 b + 1044032 / 2) / 1044032); 10 b needs more than 64 bits
    // near the top of the range.
    const unsigned __int128 scaled = static_cast<unsigned __int128>(bytes) * 10 + kBytesPerMegabyte / 2;
    return static_cast<std::uint64_t>(scaled / kBytesPerMegabyte);
}

MemoryStatus::MemoryStatus(platform::MemoryApi& memory, platform::WindowApi& windows)
    : memory_(memory), windows_(windows) {}

void MemoryStatus::GetMemoryStatus(MemoryLabels& labels) {
    OnItsOwn([&] { windows_.PumpMessages(); });
    // The program may have ended while the messages ran; then nothing more happens.
    if (windows_.HasExited())
        return;
    OnItsOwn([&] { record_ = memory_.GlobalMemoryStatus(); });
    const std::uint64_t available = MegabyteTenths(record_.availPhys);
    const std::uint64_t total = MegabyteTenths(record_.totalPhys);
    OnItsOwn([&] { labels.ProgressBar1 = ProgressValue(available, total); });
    OnItsOwn([&] { labels.lblavailableRAM = TwoDecimals(available) + " MB"; });
    OnItsOwn([&] { labels.LblMaxPhyicalRam = Mb(WholeMegabytes(total)); });
}

void MemoryStatus::RefreshMemoryDisplay(MemoryLabels& labels) {
    GetMemoryStatus(labels);
    if (windows_.HasExited())
        return;
    // Every figure is read back from the texts, which are the figures' only store.
    const double total = support::LeadingNumber(labels.LblMaxPhyicalRam);
    OnItsOwn([&] { labels.Label2_3 = labels.LblMaxPhyicalRam; });
    OnItsOwn([&] { labels.Label2_9 = Mb(WholeFloor(total / 2)); });
    OnItsOwn([&] { labels.Label2_15 = Mb(WholeFloor(total * 0.75)); });
    OnItsOwn([&] { labels.Label2_16 = Mb(WholeFloor(total * 0.25)); });
    OnItsOwn(
        [&] { labels.Label2_5 = Mb(support::RoundHalfUp(support::LeadingNumber(labels.lblavailableRAM))); });
    // The share is taken from the two whole figures on display.
    OnItsOwn([&] {
        const std::int64_t percent =
            Percent(support::LeadingNumber(labels.Label2_5), support::LeadingNumber(labels.Label2_3));
        labels.Label2_7 = "(" + support::DecimalText(percent) + "%)";
    });
}

} // namespace quenvary::memory
