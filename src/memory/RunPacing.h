// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace quenvary::memory {

// When the automatic optimization may run. A run pushes the machine to its reserve, so runs keep a
// gap: at least 30 s after the last run ended, twice as long after each automatic run that freed
// less than 5 % of the physical memory (up to 30 min), and 30 s again after one that helped. No
// automatic run starts while the machine already stalls on memory (every task waiting for it 10 %
// of the time or more): it would only add to the stall. Runs a person asks for are never held
// back, but they end a gap as any run does.
class RunPacing {
public:
    static constexpr std::uint32_t kShortestGapMs = 30'000;
    static constexpr std::uint32_t kLongestGapMs = 30 * 60'000;
    static constexpr double kStallLimitPercent = 10;
    static constexpr std::uint64_t kHelpfulPercent = 5;

    enum class Hold { None, Gap, Pressure };
    struct Verdict {
        Hold hold = Hold::None;
        std::string reason; // "last run 12 s ago", "memory pressure 23 %"
    };

    // now is the tick count in milliseconds (differences are taken modulo 2^32); stall is asked
    // only once the gap is over.
    Verdict Consider(std::uint32_t now, const std::function<std::optional<double>()>& stall) const;
    // A run ended at now, having freed `freed` bytes (below 0: fewer available) of totalBytes.
    void RunEnded(std::uint32_t now, bool automatic, std::int64_t freed, std::uint64_t totalBytes);

    std::uint32_t gapMs() const { return gapMs_; }

private:
    std::optional<std::uint32_t> lastEnd_;
    std::uint32_t gapMs_ = kShortestGapMs;
};

// "12 s" below two minutes, else whole minutes: "29 min".
std::string AgoText(std::uint32_t milliseconds);

} // namespace quenvary::memory
