// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sim/SimCounters.h"

#include <deque>

namespace quenvary::platform::sim {

namespace {

// The first reading; it stays while it is the last one, so a test need not script every query.
template <typename T> std::optional<T> Take(std::deque<std::optional<T>>& readings) {
    // An empty list stands for a query that fails each time.
    if (readings.empty())
        return std::nullopt;
    // Copied, because pop_front destroys the element.
    const std::optional<T> reading = readings.front();
    // With readings 4 and then null, the first query gives 4 and each later one fails, as the null
    // stays in the list.
    if (readings.size() > 1)
        readings.pop_front();
    return reading;
}

// Keeps a failed reading empty instead of turning it into 0, so the 64-bit record still tells the
// two apart.
template <typename T> std::optional<std::uint64_t> Widened(const std::optional<T>& reading) {
    if (!reading)
        return std::nullopt;
    return static_cast<std::uint64_t>(*reading);
}

} // namespace

std::optional<std::uint32_t> SimCounters::ProcessorCount() {
    const auto count = Take(machine_.counters.processorCounts);
    // Failed queries are recorded as well.
    queries.push_back({RecordedCounterQuery::Kind::ProcessorCount, Widened(count)});
    return count;
}

std::optional<std::uint64_t> SimCounters::SystemTime() {
    const auto time = Take(machine_.counters.systemTimes);
    queries.push_back({RecordedCounterQuery::Kind::SystemTime, time});
    return time;
}

std::optional<std::uint64_t> SimCounters::IdleTime() {
    const auto idle = Take(machine_.counters.idleTimes);
    queries.push_back({RecordedCounterQuery::Kind::IdleTime, idle});
    return idle;
}

} // namespace quenvary::platform::sim
