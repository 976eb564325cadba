// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/host/VmText.h"

#include <charconv>

namespace quenvary::platform::host {

namespace {

// The next line of text from at (its end or a '\n'); at moves past it.
std::string_view NextLine(std::string_view text, std::size_t& at) {
    const std::size_t end = text.find('\n', at);
    const std::size_t stop = end == std::string_view::npos ? text.size() : end;
    const std::string_view line = text.substr(at, stop - at);
    // Stays at text.size() when the last line has no '\n', which ends the callers' loops: "a 1\nb
    // 2" moves at from 0 to 4, then to 7.
    at = stop == text.size() ? stop : stop + 1;
    return line;
}

// The whole text must be digits: from_chars skips no blanks and takes no sign here, the end check
// refuses a tail such as "12 kB", and a value past 64 bits is an error.
std::optional<std::uint64_t> WholeNumber(std::string_view text) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

} // namespace

PageCounters ParseVmstat(std::string_view text, std::uint64_t pageBytes) {
    PageCounters counters;
    counters.pageBytes = pageBytes;
    std::optional<std::uint64_t> olderRefaults;
    const struct {
        std::string_view name;
        std::optional<std::uint64_t>* field;
    } fields[] = {
        {"pgmajfault", &counters.majorFaults},   {"workingset_refault_anon", &counters.refaultsAnon},
        {"workingset_refault_file", &counters.refaultsFile}, {"workingset_refault", &olderRefaults},
        {"pswpin", &counters.swapIns},           {"pswpout", &counters.swapOuts},
    };
    for (std::size_t at = 0; at < text.size();) {
        const std::string_view line = NextLine(text, at);
        const std::size_t blank = line.find(' ');
        if (blank == std::string_view::npos)
            continue;
        const std::string_view name = line.substr(0, blank);
        // Names are compared whole, so "workingset_refault" does not also take the "_anon" and
        // "_file" lines. A repeated name overwrites the earlier value, even with nothing.
        for (const auto& f : fields)
            if (f.name == name)
                *f.field = WholeNumber(line.substr(blank + 1));
    }
    // Decided after the loop, so the newer counter wins wherever the two lines stand.
    if (!counters.refaultsFile && olderRefaults)
        counters.refaultsFile = olderRefaults;
    return counters;
}

// The first line starting with "full " decides; if its field is bad, no later line is tried.
std::optional<double> PressureFullAvg10(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const std::string_view line = NextLine(text, at);
        if (line.substr(0, 5) != "full ")
            continue;
        constexpr std::string_view kField = "avg10=";
        const std::size_t field = line.find(kField);
        if (field == std::string_view::npos)
            return std::nullopt;
        const std::string_view rest = line.substr(field + kField.size());
        // Without a blank after it, the number runs to the line's end; "full avg10=0.12
        // avg60=0.05" gives "0.12".
        const std::string_view number = rest.substr(0, rest.find(' '));
        double value = 0;
        const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
        // from_chars also reads "nan" and "inf": the negated comparison refuses the first, since
        // NaN compares false with everything, and the upper bound the second.
        if (number.empty() || error != std::errc() || end != number.data() + number.size() || !(value >= 0) ||
            value > 100)
            return std::nullopt;
        return value;
    }
    return std::nullopt;
}

} // namespace quenvary::platform::host
