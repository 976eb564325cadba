// SPDX-License-Identifier: GPL-3.0-or-later
#include "memory/RunPacing.h"

#include <algorithm>
#include <cmath>

namespace quenvary::memory {

// Decides whether an automatic run may start and sets the gap before the next one. Consider only
// reads the state that RunEnded writes, so RunEnded must follow every run, whoever asked for it.
std::string AgoText(std::uint32_t milliseconds) {
    const std::uint32_t seconds = milliseconds / 1000;
    return seconds < 120 ? std::to_string(seconds) + " s" : std::to_string(seconds / 60) + " min";
}

RunPacing::Verdict RunPacing::Consider(std::uint32_t now,
                                       const std::function<std::optional<double>()>& stall) const {
    if (lastEnd_) {
        // Unsigned subtraction survives the tick count's wrap: from 4294967000 to 704 is 1000 ms.
        const std::uint32_t since = now - *lastEnd_;
        if (since < gapMs_)
            return {Hold::Gap, "last run " + AgoText(since) + " ago"};
    }
    if (stall) {
        const std::optional<double> percent = stall();
        // A missing reading holds nothing back.
        if (percent && *percent >= kStallLimitPercent)
            return {Hold::Pressure,
                    "memory pressure " + std::to_string(static_cast<long long>(std::floor(*percent + 0.5))) + " %"};
    }
    return {};
}

void RunPacing::RunEnded(std::uint32_t now, bool automatic, std::int64_t freed, std::uint64_t totalBytes) {
    lastEnd_ = now;
    if (!automatic)
        return;
    // freed * 100 >= total * 5, in 128 bits: a machine's byte counts can pass 2^57.
    const bool helped = freed > 0 && static_cast<unsigned __int128>(freed) * 100 >=
                                         static_cast<unsigned __int128>(totalBytes) * kHelpfulPercent;
    // Unhelpful runs in a row give 60, 120, 240, 480 and 960 s, then 1800 rather than 1920.
    gapMs_ = helped ? kShortestGapMs : std::min(kLongestGapMs, gapMs_ * 2);
}

} // namespace quenvary::memory
