// SPDX-License-Identifier: GPL-3.0-or-later
#include "process/ProcessRecord.h"

namespace quenvary::process {

namespace {
std::optional<double> Share(std::uint64_t busy, std::uint64_t elapsed) {
    if (elapsed == 0)
        return std::nullopt;
    return 100.0 * static_cast<double>(busy) / static_cast<double>(elapsed);
}
} // namespace

std::optional<double> ProcessorShare(const platform::ProcessTimes& before,
                                     const platform::ProcessTimes& after) {
    // Another start time is another process under the same identifier; a clock or a count that
    // went back is no reading of this one.
    if (before.startedAt != after.startedAt || after.readAt <= before.readAt || after.Busy() < before.Busy())
        return std::nullopt;
    return Share(after.Busy() - before.Busy(), after.readAt - before.readAt);
}

std::optional<double> LifetimeProcessorShare(const platform::ProcessTimes& times) {
    if (times.readAt <= times.startedAt)
        return std::nullopt;
    return Share(times.Busy(), times.readAt - times.startedAt);
}

void RecentShare::Follow(std::uint32_t id) {
    id_ = id;
    before_.reset();
    after_.reset();
}

void RecentShare::Add(const std::optional<platform::ProcessTimes>& reading) {
    before_ = after_;
    after_ = reading;
}

std::optional<double> RecentShare::Share() const {
    if (!before_ || !after_)
        return std::nullopt;
    return ProcessorShare(*before_, *after_);
}

} // namespace quenvary::process
