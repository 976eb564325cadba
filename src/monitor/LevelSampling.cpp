// SPDX-License-Identifier: GPL-3.0-or-later
#include "monitor/LevelSampling.h"

#include "monitor/FixedPoint.h"
#include "platform/SystemApi.h"
#include "support/Numbers.h"

#include <algorithm>
#include <cstddef>
#include <optional>

namespace quenvary::monitor {

namespace {

constexpr std::uint64_t kMegabyte = 1048576;
// The folder buffer holds 255 characters with the closing NUL.
constexpr std::size_t kFolderBuffer = 255;

// (1 - available / total) x 100: the share in use. Nothing when there is no total.
std::optional<float> UsedPercent(std::uint64_t available, std::uint64_t total) {
    if (total == 0)
        return std::nullopt;
    return static_cast<float>((1.0 - static_cast<double>(available) / static_cast<double>(total)) * 100.0);
}

// The difference of two readings of a counter that may have wrapped past 64 bits.
std::int64_t Elapsed(std::uint64_t now, std::uint64_t before) {
    return static_cast<std::int64_t>(now - before);
}

} // namespace

PageFileLabels PageFileLabelTexts(const platform::MemoryStatus& record) {
    PageFileLabels labels;
    labels.Label2_0 =
        support::DecimalText(static_cast<std::int64_t>(record.availPageFile / kMegabyte)) + " Mb";
    // Without a page file the share cannot be taken and counts as 0.
    std::uint64_t percent = 0;
    if (record.totalPageFile != 0)
        percent = static_cast<std::uint64_t>(static_cast<unsigned __int128>(record.availPageFile) * 100 /
                                             record.totalPageFile);
    labels.Label2_10 = "(" + support::DecimalText(static_cast<std::int64_t>(percent)) + "%)";
    return labels;
}

void FillMemoryLevels(const platform::MemoryStatus& record, SystemLevelSample& sample,
                      bool withAddressSpace) {
    sample.MemoryLoadPercent = static_cast<float>(record.memoryLoad);
    sample.PhysicalMemoryTotal = record.totalPhys;
    sample.PhysicalMemoryAvailable = record.availPhys;
    sample.PageFileTotal = record.totalPageFile;
    sample.PageFileAvailable = record.availPageFile;
    if (const auto used = UsedPercent(record.availPhys, record.totalPhys))
        sample.PhysicalMemoryAvailablePercent = *used;
    if (const auto used = UsedPercent(record.availPageFile, record.totalPageFile))
        sample.PageFileAvailablePercent = *used;
    if (!withAddressSpace)
        return;
    sample.VirtualMemoryTotal = record.totalVirtual;
    sample.VirtualMemoryAvailable = record.availVirtual;
    if (const auto used = UsedPercent(record.availVirtual, record.totalVirtual))
        sample.VirtualMemoryAvailablePercent = *used;
}

LevelSampling::LevelSampling(platform::SystemApi& system, platform::MemoryApi& memory)
    : system_(system), memory_(memory) {}

bool LevelSampling::IsWindowsNT() {
    const auto version = system_.GetVersionEx();
    return version && version->platformId == platform::VER_PLATFORM_WIN32_NT;
}

void LevelSampling::StartCpuCounter(bool isNT) {
    if (!isNT)
        return;
    const auto time = system_.NtQuerySystemTime();
    if (!time)
        return;
    const auto idle = system_.NtQueryIdleTime();
    if (!idle)
        return;
    previous_ = {*idle, *time};
}

float LevelSampling::ReadCpuUsage(bool isNT) {
    if (!isNT)
        return -1;
    const auto processors = system_.NtQueryProcessorCount();
    if (!processors)
        return -1;
    const auto time = system_.NtQuerySystemTime();
    if (!time)
        return -1;
    const auto idle = system_.NtQueryIdleTime();
    if (!idle)
        return -1;
    // A machine that reports no processor has no load to share out.
    if (*processors == 0)
        return -1;
    CpuCounterReadings& previous = previous_;
    const std::int64_t idleTime = Elapsed(*idle, previous.PreviousIdleTime);
    const std::int64_t systemTime = Elapsed(*time, previous.PreviousSystemTime);
    previous = {*idle, *time};

    // R = idle / time with four decimals; an interval of no time gives idle / 10000.
    const Wide ratio =
        systemTime != 0 ? DivideHalfEven(Wide{idleTime} * kFourDecimals, systemTime) : Wide{idleTime};
    // L = 100 - 100 R / N + 0.5 with four decimals, then a whole number.
    const Wide load = 100 * kFourDecimals - DivideHalfEven(100 * ratio, *processors) + kFourDecimals / 2;
    return static_cast<float>(DivideHalfEven(load, kFourDecimals));
}

void LevelSampling::StopCpuCounter(bool /*isNT*/) {}

void LevelSampling::ReadMemoryLevels(SystemLevelSample& sample, PageFileLabels& labels,
                                     bool withAddressSpace) {
    const platform::MemoryStatus record =
        withAddressSpace ? memory_.GlobalMemoryStatus() : memory_.MachineMemoryStatus();
    FillMemoryLevels(record, sample, withAddressSpace);
    labels = PageFileLabelTexts(record);
}

void LevelSampling::ReadDiskLevels(const std::string& drive, SystemLevelSample& sample) {
    const auto space = system_.GetDiskFreeSpaceEx(drive);
    if (!space) {
        sample.HDTotalBytes = sample.HDTotalFreeBytes = sample.HDAvailableFreeBytes =
            sample.HDTotalBytesUsed = 0;
        sample.HDAvailablePercent = 0;
        return;
    }
    const std::uint64_t total = space->totalBytes;
    const std::uint64_t available = std::min(space->freeBytesAvailable, total);
    sample.HDTotalBytes = total;
    sample.HDTotalFreeBytes = space->totalFreeBytes;
    sample.HDAvailableFreeBytes = available;
    sample.HDTotalBytesUsed = total - available;
    // A drive of 0 bytes has no free share.
    sample.HDAvailablePercent =
        total == 0
            ? 0.0f
            : static_cast<float>(
                  static_cast<double>(DivideHalfEven(Wide{available} * 100 * kFourDecimals, Wide{total})) /
                  kFourDecimals);
}

std::string LevelSampling::GetWindowsFolder() {
    std::string folder = system_.GetWindowsDirectory();
    // A folder that does not fit in the buffer is not written into it.
    if (folder.size() >= kFolderBuffer)
        return {};
    return folder;
}

} // namespace quenvary::monitor
