// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/host/ProcText.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace quenvary::platform::host {

namespace {

// Turns the text of Linux's /proc files, os-release and kernel release strings into numbers and
// names, working only on text the caller passes in. Most parsers walk the text with ForEachLine,
// pick a line by its key and hand the value to Decimal, which refuses anything but a whole number
// that fits. A figure that is absent or malformed comes back as an empty optional instead of zero,
// so callers can tell "unknown" from "none". No state is kept between calls.
constexpr std::uint64_t kMax64 = std::numeric_limits<std::uint64_t>::max();

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Carriage returns at the ends go as well, though IsBlank does not count them as blanks between
// words.
std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && (IsBlank(s.front()) || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (IsBlank(s.back()) || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// Calls visit(line) for every line of text (without its "\n").
template <typename Visit> void ForEachLine(std::string_view text, Visit visit) {
    // A final "\n" yields no extra empty line, but empty lines in between are visited. The visitor
    // returns false to stop early.
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        if (!visit(line))
            return;
        if (end == std::string_view::npos)
            return;
        text.remove_prefix(end + 1);
    }
}

// Reads a whole decimal number; nothing when s is empty, holds anything else or overflows.
std::optional<std::uint64_t> Decimal(std::string_view s) {
    if (s.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : s) {
        if (!IsDigit(c))
            return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying, so value cannot wrap. At 1844674407370955161 a next digit of 5
        // gives exactly the 64-bit maximum and passes, while 6 lowers the bound by one and is
        // refused.
        if (value > (kMax64 - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

// The text after "key:" on the last line that starts with it.
std::optional<std::string_view> LastFieldValue(std::string_view text, std::string_view key) {
    std::optional<std::string_view> found;
    ForEachLine(text, [&](std::string_view line) {
        // The colon must follow the key at once, so "Vm" does not match "VmRSS:". The size test
        // comes first because it makes line[key.size()] a valid read.
        if (line.size() > key.size() && line.substr(0, key.size()) == key && line[key.size()] == ':')
            found = line.substr(key.size() + 1);
        return true;
    });
    return found;
}

} // namespace

namespace {

// The value of a "Key:  1234 kB" line in bytes.
std::optional<std::uint64_t> KilobyteValue(std::string_view value) {
    // "  1234 kB" gives 1234 * 1024 = 1263616. A value with no digits, or with any other unit or
    // none, gives nothing.
    const std::string_view rest = TrimBlanks(value);
    std::size_t digits = 0;
    while (digits < rest.size() && IsDigit(rest[digits]))
        ++digits;
    const auto kb = Decimal(rest.substr(0, digits));
    if (!kb || TrimBlanks(rest.substr(digits)) != "kB")
        return std::nullopt;
    // Refuses a figure whose product would not fit in 64 bits.
    if (*kb > kMax64 / 1024)
        return std::nullopt;
    return *kb * 1024;
}

std::optional<std::uint64_t> NumberValue(std::string_view value) {
    return Decimal(TrimBlanks(value));
}

} // namespace

std::optional<std::uint64_t> KilobyteField(std::string_view text, std::string_view key) {
    const auto value = LastFieldValue(text, key);
    return value ? KilobyteValue(*value) : std::nullopt;
}

std::optional<std::uint64_t> NumberField(std::string_view text, std::string_view key) {
    const auto value = LastFieldValue(text, key);
    return value ? NumberValue(*value) : std::nullopt;
}

StatusFigures ParseStatus(std::string_view text) {
    StatusFigures f;
    // The same match as in LastFieldValue, applied to one line, so that the whole status text is
    // read in a single pass.
    const auto after = [](std::string_view line, std::string_view key) -> std::optional<std::string_view> {
        if (line.size() > key.size() && line.substr(0, key.size()) == key && line[key.size()] == ':')
            return line.substr(key.size() + 1);
        return std::nullopt;
    };
    // A later line of the same key replaces the earlier one, as in LastFieldValue. The first
    // letter rules out most lines at once.
    ForEachLine(text, [&](std::string_view line) {
        if (line.empty())
            return true;
        std::optional<std::string_view> value;
        switch (line.front()) {
        case 'T':
            // A later line whose number is malformed clears the figure an earlier line had set,
            // since the empty result is assigned too.
            if ((value = after(line, "Tgid")))
                f.tgid = NumberValue(*value);
            else if ((value = after(line, "Threads")))
                f.threads = NumberValue(*value);
            break;
        case 'P':
            if ((value = after(line, "PPid")))
                f.ppid = NumberValue(*value);
            break;
        case 'V':
            if ((value = after(line, "VmRSS")))
                f.vmRss = KilobyteValue(*value);
            break;
        case 'U':
            // The line holds several user IDs separated by tabs, and the first is the real one.
            if ((value = after(line, "Uid")))
                f.realUid = FirstNumber(*value);
            break;
        case 'S':
            // "Z (zombie)" is kept as 'Z'. A State line with no value leaves the earlier state
            // alone.
            if ((value = after(line, "State")) && !TrimBlanks(*value).empty())
                f.state = TrimBlanks(*value).front();
            break;
        case 'K':
            if ((value = after(line, "Kthread")))
                f.kthread = NumberValue(*value);
            break;
        case 'N':
            // Unlike the other keys, the first Name line wins. Just the one tab after the colon is
            // dropped, because blanks beyond it belong to the name. Escapes are left in place for
            // UnescapeStatusName.
            if (!f.name && (value = after(line, "Name")))
                f.name = value->substr(value->empty() || value->front() != '\t' ? 0 : 1);
            break;
        default:
            break;
        }
        return true;
    });
    return f;
}

// Z is a zombie and X a dead task. An unknown state compares unequal to both, so it counts as not
// ended.
bool StateEnded(std::optional<char> state) {
    return state == 'Z' || state == 'X';
}

// The state is that of the leader thread alone, so the thread count must agree that no other
// thread is left. When the count is unknown, the state decides.
bool EveryThreadEnded(const StatusFigures& status) {
    return StateEnded(status.state) && (!status.threads || *status.threads <= 1);
}

// The opposite case: the leader has exited while other threads of the process still run, so the
// process must not be taken for ended.
bool LeaderThreadEnded(std::optional<char> state, std::uint64_t threads) {
    return StateEnded(state) && threads > 1;
}

// Reads up to the first blank: "1000\t1000" gives 1000. The first word must be a number
// throughout, so "12x 5" gives nothing.
std::optional<std::uint64_t> FirstNumber(std::string_view value) {
    value = TrimBlanks(value);
    std::size_t end = 0;
    while (end < value.size() && !IsBlank(value[end]))
        ++end;
    return Decimal(value.substr(0, end));
}

std::string UnescapeStatusName(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '\\' && i + 1 < name.size() && (name[i + 1] == 'n' || name[i + 1] == '\\')) {
            out += name[i + 1] == 'n' ? '\n' : '\\';
            ++i;
        } else {
            out += name[i];
        }
    }
    return out;
}

namespace {
// A whole decimal number of at most limit; nothing for anything else.
std::optional<std::uint64_t> StatNumber(std::string_view word, std::uint64_t limit) {
    if (word.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : word) {
        if (!IsDigit(c))
            return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // The bound used in Decimal, with the caller's limit in place of the 64-bit maximum, so
        // fields meant for 32 bits are refused instead of cut down.
        if (value > (limit - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}
} // namespace

std::optional<StatFigures> ParseStat(std::string_view stat) {
    // The name may itself hold blanks and parentheses, so it runs from the first "(" to the last
    // ")". In "42 (a) b) S 1" the name is "a) b" and the fields go on at "S".
    const std::size_t open = stat.find('(');
    const std::size_t close = stat.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open)
        return std::nullopt;
    StatFigures facts;
    facts.comm = stat.substr(open + 1, close - open - 1);
    // Fields after the name, from field 3 (state) on.
    std::string_view rest = stat.substr(close + 1);
    // The number and the name are fields 1 and 2, so the first word counted below becomes field 3.
    // Reading ends after field 22, the last one needed.
    int field = 2;
    std::optional<std::uint64_t> utime, stime, starttime;
    while (!rest.empty() && field < 22) {
        while (!rest.empty() && rest.front() == ' ')
            rest.remove_prefix(1);
        const std::size_t end = std::min(rest.find(' '), rest.size());
        const std::string_view word = rest.substr(0, end);
        rest.remove_prefix(end);
        if (word.empty())
            break;
        ++field;
        if (field == 3)
            facts.state = word.front();
        // The session and the three times are optional: a bad value leaves them empty without
        // failing the whole line.
        if (field == 6)
            facts.session = StatNumber(word, UINT32_MAX);
        if (field == 14 || field == 15 || field == 22)
            (field == 14 ? utime : field == 15 ? stime : starttime) = StatNumber(word, UINT64_MAX);
        // The remaining fields are skipped unread, which matters because some can be negative and
        // StatNumber takes no minus sign. Fields 4, 9 and 20 are required, and a bad one refuses
        // the line.
        if (field != 4 && field != 9 && field != 20)
            continue;
        const auto value = StatNumber(word, UINT32_MAX);
        if (!value)
            return std::nullopt;
        (field == 4 ? facts.ppid : field == 9 ? facts.flags : facts.threads) = *value;
    }
    // A line that ends before field 20 lacks the thread count. One that ends at field 20 or 21 is
    // still accepted, only without its times.
    if (field < 20)
        return std::nullopt;
    // The times are given together or not at all, so a caller never gets a start time without the
    // processor times beside it.
    if (utime && stime && starttime)
        facts.times = StatTimes{*utime, *stime, *starttime};
    return facts;
}

MeminfoFigures ParseMeminfo(std::string_view text) {
    MeminfoFigures f;
    // Each figure is looked up on its own, so a missing or malformed line empties that one figure
    // only.
    f.memTotal = KilobyteField(text, "MemTotal");
    f.memAvailable = KilobyteField(text, "MemAvailable");
    f.memFree = KilobyteField(text, "MemFree");
    f.buffers = KilobyteField(text, "Buffers");
    f.cached = KilobyteField(text, "Cached");
    f.swapTotal = KilobyteField(text, "SwapTotal");
    f.swapFree = KilobyteField(text, "SwapFree");
    return f;
}

std::optional<std::uint64_t> ProcStatIdleTicks(std::string_view text) {
    std::optional<std::uint64_t> idle;
    ForEachLine(text, [&](std::string_view line) {
        // The blank after "cpu" picks the line that sums all processors and passes over "cpu0",
        // "cpu1" and so on.
        if (line.size() < 4 || line.substr(0, 3) != "cpu" || !IsBlank(line[3]))
            return true;
        // user nice system idle iowait ...
        std::string_view rest = line.substr(3);
        // For "cpu  10 0 20 300 5" the result is 300 + 5 = 305: time spent waiting for input or
        // output counts as idle. A line with only four figures gives the fourth alone.
        std::optional<std::uint64_t> fields[5];
        for (auto& field : fields) {
            while (!rest.empty() && IsBlank(rest.front()))
                rest.remove_prefix(1);
            std::size_t end = 0;
            while (end < rest.size() && !IsBlank(rest[end]))
                ++end;
            if (end == 0)
                break;
            field = Decimal(TrimBlanks(rest.substr(0, end)));
            // A malformed figure, or a sum that overflows, ends the search with idle still empty.
            if (!field)
                return false;
            rest.remove_prefix(end);
        }
        if (!fields[3])
            return false;
        std::uint64_t sum = *fields[3];
        if (fields[4] && __builtin_add_overflow(sum, *fields[4], &sum))
            return false;
        idle = sum;
        return false;
    });
    return idle;
}

std::optional<std::uint32_t> CpuListCount(std::string_view text) {
    // One line end is removed, since Decimal would refuse it in the last number. A list left empty
    // gives nothing, not zero.
    if (!text.empty() && text.back() == '\n')
        text.remove_suffix(1);
    if (text.empty())
        return std::nullopt;
    std::uint64_t count = 0;
    while (true) {
        const std::size_t comma = text.find(',');
        const std::string_view part = text.substr(0, comma);
        const std::size_t dash = part.find('-');
        const auto first = Decimal(part.substr(0, dash));
        const auto last = dash == std::string_view::npos ? first : Decimal(part.substr(dash + 1));
        // Bounding the distance first keeps the +1 below from wrapping for a range that spans all
        // 64-bit values, and keeps count well within 64 bits before its own test.
        if (!first || !last || *last < *first || *last - *first >= UINT32_MAX)
            return std::nullopt;
        // Ranges include both ends: "0-3,8" counts 4 and then 1, giving 5.
        count += *last - *first + 1;
        if (count > UINT32_MAX)
            return std::nullopt;
        if (comma == std::string_view::npos)
            return static_cast<std::uint32_t>(count);
        text.remove_prefix(comma + 1);
    }
}

std::optional<std::uint64_t> TicksIn100ns(std::uint64_t ticks, std::uint64_t ticksPerSecond) {
    if (ticksPerSecond == 0)
        return std::nullopt;
    // Multiplies before dividing to keep the fraction, in 128 bits because the product can exceed
    // 64. At 100 ticks per second, 250 ticks give 25000000 units. The remainder is dropped.
    const unsigned __int128 units = static_cast<unsigned __int128>(ticks) * 10'000'000u / ticksPerSecond;
    if (units > kMax64)
        return std::nullopt;
    return static_cast<std::uint64_t>(units);
}

KernelVersion ParseKernelRelease(std::string_view release) {
    // Parts that cannot be read stay 0. "6.8.0-45-generic" gives 6, 8, 0, and "6.8-rc1" stops at
    // the hyphen and also gives 6, 8, 0.
    std::uint32_t parts[3] = {0, 0, 0};
    std::size_t pos = 0;
    for (int i = 0; i < 3; ++i) {
        std::size_t end = pos;
        while (end < release.size() && IsDigit(release[end]))
            ++end;
        const auto value = Decimal(release.substr(pos, end - pos));
        if (!value || *value > std::numeric_limits<std::uint32_t>::max())
            break;
        parts[i] = static_cast<std::uint32_t>(*value);
        if (end >= release.size() || release[end] != '.')
            break;
        pos = end + 1;
    }
    return {parts[0], parts[1], parts[2]};
}

namespace {

// One os-release value with shell quoting undone: "..." (with \" \\ \$ \` escapes), '...',
// or bare text with backslash escapes. Control characters are dropped.
std::string UnquoteShellValue(std::string_view raw) {
    std::string out;
    // The quote now open, or 0 outside quotes. Quoted and bare pieces may follow each other in one
    // value, and a quote left open runs to the end of the line.
    char quote = 0;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        // Between single quotes a backslash is an ordinary character, so this case must come
        // before the one for escapes.
        if (quote == '\'') {
            if (c == '\'')
                quote = 0;
            else
                out += c;
        } else if (c == '\\' && i + 1 < raw.size()) {
            const char next = raw[i + 1];
            if (quote == '"' && next != '"' && next != '\\' && next != '$' && next != '`') {
                out += c; // a backslash before anything else stays inside double quotes
            } else {
                out += next;
                ++i;
            }
        } else if (c == '"' || c == '\'') {
            if (quote == 0)
                quote = c;
            else if (quote == c)
                quote = 0;
            else
                out += c;
        } else if (quote == 0 && IsBlank(c)) {
            break; // a bare word ends at a blank; "# comment" after it is not part of it
        } else {
            out += c;
        }
    }
    std::string clean;
    clean.reserve(out.size());
    for (const char c : out) {
        const auto u = static_cast<unsigned char>(c);
        // Bytes of 0x80 and above are kept, so UTF-8 names survive.
        if (u >= 0x20 && u != 0x7f)
            clean += c;
    }
    return clean;
}

std::optional<std::string> OsReleaseField(std::string_view text, std::string_view key) {
    std::optional<std::string> found;
    ForEachLine(text, [&](std::string_view line) {
        line = TrimBlanks(line);
        // The last line with the key wins, as when a shell reads the assignments in order. "="
        // must follow the key directly, so "NAME" does not match "PRETTY_NAME=".
        if (line.size() > key.size() && line.substr(0, key.size()) == key && line[key.size()] == '=')
            found = UnquoteShellValue(line.substr(key.size() + 1));
        return true;
    });
    return found;
}

} // namespace

std::optional<std::string> OsReleaseName(std::string_view text) {
    for (const std::string_view key : {std::string_view("PRETTY_NAME"), std::string_view("NAME")}) {
        auto value = OsReleaseField(text, key);
        // A PRETTY_NAME that is there but blank is passed over in favour of NAME.
        if (value && !TrimBlanks(*value).empty())
            return std::string(TrimBlanks(*value));
    }
    return std::nullopt;
}

std::optional<std::string> CpuModelName(std::string_view text) {
    std::optional<std::string> found;
    ForEachLine(text, [&](std::string_view line) {
        const std::size_t colon = line.find(':');
        // The part before the colon is trimmed because the key is padded with tabs there.
        if (colon == std::string_view::npos || TrimBlanks(line.substr(0, colon)) != "model name")
            return true;
        const std::string_view value = TrimBlanks(line.substr(colon + 1));
        if (!value.empty()) {
            std::string clean;
            for (const char c : value)
                if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f)
                    clean += c;
            found = std::move(clean);
        }
        // Stops at the first such line, since each processor repeats it. If that line has no
        // value, the result is empty.
        return false;
    });
    return found;
}

// The match is exact and case-sensitive, and a machine name not listed here gives 0.
std::uint32_t ProcessorTypeForMachine(std::string_view machine) {
    if (machine == "x86_64" || machine == "amd64")
        return 8664;
    if (machine == "i386")
        return 386;
    if (machine == "i486")
        return 486;
    if (machine == "i586" || machine == "i686")
        return 586;
    if (machine == "aarch64" || machine == "arm64")
        return 12;
    return 0;
}

} // namespace quenvary::platform::host
