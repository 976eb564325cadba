// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sim/SimFixture.h"

#include "support/Json.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <deque>
#include <initializer_list>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>

namespace quenvary::platform {

namespace {

using support::JsonValue;

// Byte counts above this cannot be told apart from their neighbours in a JSON number.
constexpr std::uint64_t kMaxBytes = (std::uint64_t{1} << 53) - 1;
// The largest value that fits a 32-bit field, so results checked against it can be narrowed
// without loss.
constexpr std::uint64_t kMaxDword = 0xFFFFFFFFu;
// Keeps the desktop's width and height, at most 2000000, far inside an int.
constexpr int kMaxCoordinate = 1000000;

// The lambda takes unsigned char because tolower is undefined for the negative values a plain char
// may hold.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

// Worded to follow "not " in the messages of Reader. The switch has no default, so a compiler can
// warn when a kind is added; Missing leaves the switch for the shared last return.
const char* KindName(const JsonValue& value) {
    switch (value.kind()) {
    case JsonValue::Kind::Null:
        return "null";
    case JsonValue::Kind::Bool:
        return "true/false";
    case JsonValue::Kind::Number:
        return "a number";
    case JsonValue::Kind::Text:
        return "a text";
    case JsonValue::Kind::List:
        return "a list";
    case JsonValue::Kind::Object:
        return "an object";
    case JsonValue::Kind::Missing:
        break;
    }
    return "missing";
}

// A number as a message shows it: all the digits a double holds, no more.
std::string Figure(double number) {
    // Large enough for any double: a sign, 17 digits, a point and an exponent such as e-308 take
    // 24 characters.
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", number);
    return text;
}

// Standard base64 with or without its closing "=" padding; nothing for any other character.
std::optional<std::string> DecodeBase64(const std::string& text) {
    std::string_view digits = text;
    // Strips two "=" at most. A third one stays among the digits and is refused there as an
    // unknown character.
    while (!digits.empty() && digits.back() == '=' && text.size() - digits.size() < 2)
        digits.remove_suffix(1);
    if (digits.size() != text.size() && text.size() % 4 != 0)
        return std::nullopt; // padding fills the last group of four, or is left out
    // One digit left over after the groups of four carries 6 bits, too few for a byte. Two left
    // over give one byte, three give two.
    if (digits.size() % 4 == 1)
        return std::nullopt;
    std::string bytes;
    std::uint32_t bits = 0;
    int count = 0;
    for (const char c : digits) {
        int value = -1;
        if (c >= 'A' && c <= 'Z')
            value = c - 'A';
        else if (c >= 'a' && c <= 'z')
            value = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            value = c - '0' + 52;
        else if (c == '+')
            value = 62;
        else if (c == '/')
            value = 63;
        if (value < 0)
            return std::nullopt;
        bits = (bits << 6) | static_cast<std::uint32_t>(value);
        count += 6;
        // count is the number of bits not yet written out. For "QUI=", Q and U (16 and 20) give
        // 1044 with 12 bits; shifting right by 4 gives 65, "A". With I (8) there are 10 bits, and
        // shifting right by 2 gives 66, "B". Older bits stay in the upper part of the number,
        // which the mask cuts off.
        if (count >= 8) {
            count -= 8;
            bytes += static_cast<char>((bits >> count) & 0xFF);
        }
    }
    return bytes;
}

// Reads one fixture, keeping the source name for every message.
class Reader {
public:
    // The source is a file path or the word "fixture"; Fail puts it in front of each message.
    explicit Reader(std::string source) : source_(std::move(source)) {}

    // Throws with "source: field: message", leaving out the field part for faults of the document
    // as a whole. Being noreturn, it lets functions such as ValueType end in a call to it without
    // a return value.
    [[noreturn]] void Fail(const std::string& field, const std::string& message) const {
        throw std::runtime_error(source_ + ": " + (field.empty() ? "" : field + ": ") + message);
    }

    // Hands back the same object it was given, so a caller can check and bind in one step; the
    // reference lives as long as the parsed document.
    const JsonValue& Object(const JsonValue& value, const std::string& field) const {
        if (!value.isObject())
            Fail(field, std::string("must be an object, not ") + KindName(value));
        return value;
    }

    // Gives the items of the document itself, not a copy, so the parsed document must outlive the
    // loop over them.
    const std::vector<JsonValue>& Array(const JsonValue& value, const std::string& field) const {
        if (!value.isList())
            Fail(field, std::string("must be a list, not ") + KindName(value));
        return value.items();
    }

    std::string Text(const JsonValue& value, const std::string& field) const {
        if (!value.isText())
            Fail(field, std::string("must be a text, not ") + KindName(value));
        return value.text();
    }

    bool Flag(const JsonValue& value, const std::string& field) const {
        if (!value.isBool())
            Fail(field, std::string("must be true or false, not ") + KindName(value));
        return value.flag();
    }

    // Accepts 3 and 3.0 alike, as both are the same double, and refuses 3.5, -1 and anything above
    // max. The limit is compared as a double, so max should be at most 2^53, where each whole
    // number is still exact; both kMaxDword and kMaxBytes are.
    std::uint64_t Whole(const JsonValue& value, const std::string& field, std::uint64_t max) const {
        const std::string range = "must be a whole number from 0 to " + std::to_string(max);
        if (!value.isNumber())
            Fail(field, range + ", not " + KindName(value));
        const double number = value.number();
        // These tests have to precede the cast below, because converting a double outside the
        // target's range is undefined.
        if (!std::isfinite(number) || number != std::floor(number) || number < 0 ||
            number > static_cast<double>(max))
            Fail(field, range + ", not " + Figure(number));
        return static_cast<std::uint64_t>(number);
    }

    // The signed counterpart of Whole: desktop edges may be negative, as with a screen to the left
    // of the first.
    int Coordinate(const JsonValue& value, const std::string& field) const {
        const std::string range = "must be a whole number from -" + std::to_string(kMaxCoordinate) + " to " +
                                  std::to_string(kMaxCoordinate);
        if (!value.isNumber())
            Fail(field, range + ", not " + KindName(value));
        const double number = value.number();
        if (!std::isfinite(number) || number != std::floor(number) || std::fabs(number) > kMaxCoordinate)
            Fail(field, range + ", not " + Figure(number));
        return static_cast<int>(number);
    }

    // Every field must be one the format knows; names starting with "_" are comments.
    void OnlyFields(const JsonValue& object, const std::string& field,
                    std::initializer_list<const char*> known) const {
        // Without this check a misspelled optional field would be passed over and its default used
        // in silence.
        for (const auto& [key, member] : object.members()) {
            if (!key.empty() && key.front() == '_')
                continue;
            if (std::none_of(known.begin(), known.end(), [&](const char* k) { return key == k; }))
                Fail(Join(field, key), "unknown field");
        }
    }

    // Null counts as present here; it is the type check made on the result that refuses it. The
    // error names the full field, such as "memory.totalPhys is required" with a colon after the
    // field.
    const JsonValue& Required(const JsonValue& object, const std::string& field, const char* name) const {
        const JsonValue& value = object[name];
        if (value.isMissing())
            Fail(Join(field, name), "is required");
        return value;
    }

    // "memory" and "totalPhys" give "memory.totalPhys"; with an empty field, as at the top level,
    // the name stands alone.
    static std::string Join(const std::string& field, const std::string& name) {
        return field.empty() ? name : field + "." + name;
    }

    // Gathers the digits first and pairs them afterwards, so blanks and commas may stand anywhere:
    // "01 ff", "01,FF" and "0 1f f" all give the bytes 1 and 255. An empty text gives no bytes.
    std::vector<std::uint8_t> Hex(const std::string& text, const std::string& field) const {
        std::vector<std::uint8_t> bytes;
        std::string digits;
        for (char c : text) {
            if (c == ' ' || c == '\t' || c == ',')
                continue;
            // Checking each character here also means that stoul below meets two hexadecimal
            // digits and cannot throw.
            if (!std::isxdigit(static_cast<unsigned char>(c)))
                Fail(field, "hex bytes may hold only hexadecimal digits and blanks, not " +
                                Quoted(std::string(1, c)));
            digits += c;
        }
        if (digits.size() % 2 != 0)
            Fail(field, "hex bytes need two digits per byte (found an odd number of digits)");
        for (std::size_t i = 0; i < digits.size(); i += 2)
            bytes.push_back(static_cast<std::uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
        return bytes;
    }

private:
    std::string source_;
};

std::string LineAndColumn(const std::string& text, std::size_t offset) {
    int line = 1;
    int column = 1;
    for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// A required 32-bit field. Whole has already bounded the value by kMaxDword, so the cast loses
// nothing.
std::uint32_t Dword(const Reader& r, const JsonValue& o, const std::string& field, const char* name) {
    return static_cast<std::uint32_t>(
        r.Whole(r.Required(o, field, name), Reader::Join(field, name), kMaxDword));
}

// Just a missing field gives nothing; a null is refused by Text like any other wrong kind.
std::optional<std::string> OptionalText(const Reader& r, const JsonValue& o, const std::string& field,
                                        const char* name) {
    const JsonValue& value = o[name];
    if (value.isMissing())
        return std::nullopt;
    return r.Text(value, Reader::Join(field, name));
}

std::optional<OsVersionInfo> ReadVersion(const Reader& r, const JsonValue& value) {
    // Null says outright that the machine has no version to give and means the same as leaving the
    // field out. Once an object is given, its four numbers are all required.
    if (value.isMissing() || value.isNull())
        return std::nullopt;
    const std::string f = "version";
    const JsonValue& o = r.Object(value, f);
    r.OnlyFields(o, f, {"majorVersion", "minorVersion", "buildNumber", "platformId", "osName"});
    OsVersionInfo v;
    v.majorVersion = Dword(r, o, f, "majorVersion");
    v.minorVersion = Dword(r, o, f, "minorVersion");
    v.buildNumber = Dword(r, o, f, "buildNumber");
    v.platformId = Dword(r, o, f, "platformId");
    v.osName = OptionalText(r, o, f, "osName");
    return v;
}

std::optional<DllVersionInfo> ReadShellVersion(const Reader& r, const JsonValue& value) {
    // As with the version, null and a missing field both leave the shell version unset, while an
    // object has to give its three numbers.
    if (value.isMissing() || value.isNull())
        return std::nullopt;
    const std::string f = "shellVersion";
    const JsonValue& o = r.Object(value, f);
    r.OnlyFields(o, f, {"majorVersion", "minorVersion", "buildNumber", "libraryName"});
    DllVersionInfo v;
    v.majorVersion = Dword(r, o, f, "majorVersion");
    v.minorVersion = Dword(r, o, f, "minorVersion");
    v.buildNumber = Dword(r, o, f, "buildNumber");
    v.libraryName = OptionalText(r, o, f, "libraryName");
    return v;
}

ProcessorInfo ReadProcessor(const Reader& r, const JsonValue& value) {
    ProcessorInfo p;
    // Missing leaves the structure's own defaults. Unlike the version, null is no way to leave it
    // out: Object refuses it.
    if (value.isMissing())
        return p;
    const std::string f = "processor";
    const JsonValue& o = r.Object(value, f);
    r.OnlyFields(o, f, {"processorType", "processorName"});
    p.processorType = Dword(r, o, f, "processorType");
    p.processorName = OptionalText(r, o, f, "processorName");
    return p;
}

// Reads the byte counts, then checks each available figure against its total, and works out the
// load last, as that relies on the checked figures.
MemoryStatus ReadMemory(const Reader& r, const JsonValue& value) {
    const std::string f = "memory";
    const JsonValue& o = r.Object(value, f);
    r.OnlyFields(o, f,
                 {"memoryLoad", "totalPhys", "availPhys", "totalPageFile", "availPageFile", "totalVirtual",
                  "availVirtual"});
    // An optional count that is missing reads as 0, so giving availPageFile without totalPageFile
    // is refused below unless it is 0.
    const auto bytes = [&](const char* name, bool required) -> std::uint64_t {
        const JsonValue& v = required ? r.Required(o, f, name) : o[name];
        return v.isMissing() ? 0 : r.Whole(v, Reader::Join(f, name), kMaxBytes);
    };
    MemoryStatus m;
    m.totalPhys = bytes("totalPhys", true);
    m.availPhys = bytes("availPhys", true);
    m.totalPageFile = bytes("totalPageFile", false);
    m.availPageFile = bytes("availPageFile", false);
    m.totalVirtual = bytes("totalVirtual", false);
    m.availVirtual = bytes("availVirtual", false);
    // These figures are unsigned: an available count above its total would wrap round to a huge
    // number in the subtraction for the load.
    const auto notAbove = [&](std::uint64_t avail, std::uint64_t total, const char* a, const char* t) {
        if (avail > total)
            r.Fail(Reader::Join(f, a), std::string("must not be above ") + t + " (" + std::to_string(avail) +
                                           " > " + std::to_string(total) + ")");
    };
    notAbove(m.availPhys, m.totalPhys, "availPhys", "totalPhys");
    notAbove(m.availPageFile, m.totalPageFile, "availPageFile", "totalPageFile");
    notAbove(m.availVirtual, m.totalVirtual, "availVirtual", "totalVirtual");
    const JsonValue& load = o["memoryLoad"];
    // A given load is taken as it stands, from 0 to 100, and is not compared with the byte counts.
    // The branch below needs totalPhys above 0 to divide by; at 0 the load keeps the structure's
    // default.
    if (!load.isMissing()) {
        m.memoryLoad = static_cast<std::uint32_t>(r.Whole(load, Reader::Join(f, "memoryLoad"), 100));
    } else if (m.totalPhys > 0) {
        // The share of physical memory in use, as the system reports it.
        const double used = static_cast<double>(m.totalPhys - m.availPhys) / static_cast<double>(m.totalPhys);
        // With totalPhys 1000 and availPhys 250, 750 / 1000 gives 75. The share lies between 0 and
        // 1, so the rounded result stays within 0 to 100.
        m.memoryLoad = static_cast<std::uint32_t>(std::lround(used * 100));
    }
    return m;
}

Rect ReadDesktop(const Reader& r, const JsonValue& value) {
    // The desktop used when the fixture gives none.
    Rect d{0, 0, 1024, 768};
    if (value.isMissing())
        return d;
    const std::string f = "desktop";
    const JsonValue& o = r.Object(value, f);
    r.OnlyFields(o, f, {"left", "top", "right", "bottom"});
    // Left and top default to 0, so a plain screen needs just right and bottom. Those two are
    // required, as half a size would be a guess.
    const auto coordinate = [&](const char* name, int fallback) {
        const JsonValue& v = o[name];
        return v.isMissing() ? fallback : r.Coordinate(v, Reader::Join(f, name));
    };
    d.left = coordinate("left", 0);
    d.top = coordinate("top", 0);
    d.right = r.Coordinate(r.Required(o, f, "right"), Reader::Join(f, "right"));
    d.bottom = r.Coordinate(r.Required(o, f, "bottom"), Reader::Join(f, "bottom"));
    // Equal edges are refused too, so code that divides by the width or height does not meet a 0
    // from a fixture.
    if (d.right <= d.left)
        r.Fail(Reader::Join(f, "right"), "must be greater than left");
    if (d.bottom <= d.top)
        r.Fail(Reader::Join(f, "bottom"), "must be greater than top");
    return d;
}

std::map<char, DiskSpace> ReadDrives(const Reader& r, const JsonValue& value) {
    std::map<char, DiskSpace> drives;
    if (value.isMissing())
        return drives;
    const JsonValue& o = r.Object(value, "drives");
    for (const auto& [key, member] : o.members()) {
        const std::string f = "drives." + key;
        // Comments have to be passed over here because the keys are drive letters, for which
        // OnlyFields has no list of known names.
        if (!key.empty() && key.front() == '_')
            continue;
        // The length is tested before key[0] is read, so an empty key is refused without touching
        // its first character.
        const bool shape = (key.size() == 1 || (key.size() == 2 && key[1] == ':')) &&
                           std::isalpha(static_cast<unsigned char>(key[0]));
        if (!shape)
            r.Fail(f, "a drive is named by its letter, such as \"C\" or \"C:\"");
        // Upper case is what SimFiles looks drives up by. It also brings spellings together: "c"
        // and "C:" both become "C", and the second of them is reported as listed twice.
        const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(key[0])));
        if (drives.count(letter))
            r.Fail(f, std::string("drive ") + letter + ": is listed twice");
        const JsonValue& d = r.Object(member, f);
        r.OnlyFields(d, f, {"totalBytes", "totalFreeBytes", "freeBytesAvailable"});
        DiskSpace space;
        space.totalBytes = r.Whole(r.Required(d, f, "totalBytes"), f + ".totalBytes", kMaxBytes);
        space.totalFreeBytes = r.Whole(r.Required(d, f, "totalFreeBytes"), f + ".totalFreeBytes", kMaxBytes);
        if (space.totalFreeBytes > space.totalBytes)
            r.Fail(f + ".totalFreeBytes", "must not be above totalBytes");
        const JsonValue& available = d["freeBytesAvailable"];
        // The space available to the caller can be smaller than the free space, as under a quota.
        // When it is left out, all the free space is available.
        space.freeBytesAvailable = available.isMissing()
                                       ? space.totalFreeBytes
                                       : r.Whole(available, f + ".freeBytesAvailable", kMaxBytes);
        // Together with the check above this keeps freeBytesAvailable <= totalFreeBytes <=
        // totalBytes.
        if (space.freeBytesAvailable > space.totalFreeBytes)
            r.Fail(f + ".freeBytesAvailable", "must not be above totalFreeBytes");
        drives[letter] = space;
    }
    return drives;
}

// A list of readings: whole numbers up to max, null for a query that fails.
template <typename T>
std::deque<std::optional<T>> ReadReadings(const Reader& r, const JsonValue& o, const std::string& f,
                                          const char* name, std::uint64_t max,
                                          std::deque<std::optional<T>> fallback) {
    const JsonValue& value = o[name];
    // A missing field keeps the fallback, but an empty list is taken at its word: SimCounters then
    // fails each query of that kind.
    if (value.isMissing())
        return fallback;
    const std::string field = Reader::Join(f, name);
    const std::vector<JsonValue>& list = r.Array(value, field);
    std::deque<std::optional<T>> readings;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const JsonValue& item = list.at(i);
        // An empty optional keeps its place in the order, so a list such as 5, null, 7 makes just
        // the second query fail.
        if (item.isNull())
            readings.emplace_back();
        else
            readings.emplace_back(static_cast<T>(r.Whole(item, field + "[" + std::to_string(i) + "]", max)));
    }
    return readings;
}

SimCounterReadings ReadCounters(const Reader& r, const JsonValue& value) {
    SimCounterReadings c;
    if (value.isMissing())
        return c;
    const std::string f = "counters";
    const JsonValue& o = r.Object(value, f);
    r.OnlyFields(o, f, {"processorCounts", "systemTimes", "idleTimes"});
    // The default list is moved into the call as the fallback and comes back as the result when
    // the field is missing, so the assignment restores it and nothing is lost.
    c.processorCounts = ReadReadings(r, o, f, "processorCounts", kMaxDword, std::move(c.processorCounts));
    // The limit serves here as the largest exact whole number in JSON, not as a count of bytes.
    c.systemTimes = ReadReadings(r, o, f, "systemTimes", kMaxBytes, std::move(c.systemTimes));
    c.idleTimes = ReadReadings(r, o, f, "idleTimes", kMaxBytes, std::move(c.idleTimes));
    return c;
}

// "desktop", "flatpak", "snap", "docker", "podman" or "service".
ApplicationKind ReadApplicationKind(const Reader& r, const JsonValue& value, const std::string& field) {
    static const std::pair<const char*, ApplicationKind> kinds[] = {
        {"desktop", ApplicationKind::Desktop}, {"flatpak", ApplicationKind::Flatpak},
        {"snap", ApplicationKind::Snap},       {"docker", ApplicationKind::Docker},
        {"podman", ApplicationKind::Podman},   {"service", ApplicationKind::Service},
    };
    const std::string name = r.Text(value, field);
    // Compared letter for letter, so "Docker" is refused.
    for (const auto& [known, kind] : kinds)
        if (name == known)
            return kind;
    r.Fail(field, "must be desktop, flatpak, snap, docker, podman or service, not " + Quoted(name));
}

Application ReadApplication(const Reader& r, const JsonValue& value, const std::string& f) {
    const JsonValue& o = r.Object(value, f);
    r.OnlyFields(o, f, {"kind", "id", "name", "desktopFileId"});
    Application app;
    app.kind = ReadApplicationKind(r, r.Required(o, f, "kind"), f + ".kind");
    app.id = r.Text(r.Required(o, f, "id"), f + ".id");
    // Tested before the name is read, since the identifier is also the name shown when the fixture
    // gives no name.
    if (app.id.empty())
        r.Fail(f + ".id", "must not be empty");
    app.name = OptionalText(r, o, f, "name").value_or(app.id);
    app.desktopFileId = OptionalText(r, o, f, "desktopFileId").value_or("");
    return app;
}

// Once the object is given, all three figures are required, so a partly written entry is an error
// and not a 0. The figures are not compared with one another.
MemoryFigures ReadMemoryFigures(const Reader& r, const JsonValue& value, const std::string& f) {
    const JsonValue& o = r.Object(value, f);
    r.OnlyFields(o, f, {"pss", "uss", "swap"});
    MemoryFigures m;
    m.pss = r.Whole(r.Required(o, f, "pss"), f + ".pss", kMaxBytes);
    m.uss = r.Whole(r.Required(o, f, "uss"), f + ".uss", kMaxBytes);
    m.swap = r.Whole(r.Required(o, f, "swap"), f + ".swap", kMaxBytes);
    return m;
}

// The figures of processes the list names: each process once.
std::map<std::uint32_t, SimFigures> ReadProcessFigures(const Reader& r, const JsonValue& value,
                                                       const std::vector<SimProcess>& processes) {
    std::map<std::uint32_t, SimFigures> figures;
    if (value.isMissing())
        return figures;
    const std::vector<JsonValue>& list = r.Array(value, "processFigures");
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::string f = "processFigures[" + std::to_string(i) + "]";
        const JsonValue& o = r.Object(list.at(i), f);
        r.OnlyFields(o, f, {"pid", "memory", "application", "sessionLeader", "winePrefix"});
        const std::uint32_t pid = Dword(r, o, f, "pid");
        // Relies on the processes having been read already. Figures for an unknown process would
        // otherwise sit in the map without showing that the fixture holds a mistyped identifier.
        if (std::none_of(processes.begin(), processes.end(),
                         [&](const SimProcess& p) { return p.pid == pid; }))
            r.Fail(f + ".pid", "no process has identifier " + std::to_string(pid));
        // Has to come before figures[pid] below, which creates the entry and would make each
        // process look listed twice.
        if (figures.count(pid) != 0)
            r.Fail(f + ".pid", "process identifier " + std::to_string(pid) + " has figures twice");
        SimFigures& entry = figures[pid];
        // Null is the same as leaving the figures out: the entry exists but its memory stays
        // unset. The application below is treated likewise, whereas a null sessionLeader or
        // winePrefix is refused.
        if (o.has("memory") && !o["memory"].isNull())
            entry.memory = ReadMemoryFigures(r, o["memory"], f + ".memory");
        if (o.has("application") && !o["application"].isNull())
            entry.application = ReadApplication(r, o["application"], f + ".application");
        if (o.has("sessionLeader"))
            entry.sessionLeader = Dword(r, o, f, "sessionLeader");
        entry.winePrefix = OptionalText(r, o, f, "winePrefix").value_or("");
    }
    return figures;
}

// A process's processor-time readings: {"started": ms, "at": ms, "user": ms, "kernel": ms} each,
// in milliseconds since the machine started.
std::deque<ProcessTimes> ReadProcessTimes(const Reader& r, const JsonValue& value, const std::string& f) {
    std::deque<ProcessTimes> readings;
    const std::vector<JsonValue>& list = r.Array(value, f);
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::string field = f + "[" + std::to_string(i) + "]";
        const JsonValue& o = r.Object(list.at(i), field);
        r.OnlyFields(o, field, {"started", "at", "user", "kernel"});
        // Dividing the limit first keeps the product below within kMaxBytes: the largest time is
        // 900719925474 ms, and times 10'000 that is still under 2^53.
        constexpr std::uint64_t kMaxMs = kMaxBytes / 10'000;
        // One millisecond is 10'000 units of 100 nanoseconds, so a fixture's 15 becomes 150000.
        const auto ms = [&](const char* name) {
            return r.Whole(r.Required(o, field, name), Reader::Join(field, name), kMaxMs) * 10'000;
        };
        // The values go in by position, with the reading's own time last, unlike the order of the
        // names in the fixture. All four are plain numbers, so a swap here would compile and go
        // unnoticed.
        readings.push_back({ms("started"), ms("user"), ms("kernel"), ms("at")});
    }
    return readings;
}

// Builds the list in the fixture's order. Identifier and name are required; each other field
// overwrites the default of SimProcess when it is given.
std::vector<SimProcess> ReadProcesses(const Reader& r, const JsonValue& value) {
    std::vector<SimProcess> processes;
    const std::vector<JsonValue>& list = r.Array(value, "processes");
    std::set<std::uint32_t> seen;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::string f = "processes[" + std::to_string(i) + "]";
        const JsonValue& o = r.Object(list.at(i), f);
        r.OnlyFields(o, f,
                     {"pid", "exeName", "modulePath", "openable", "modulesReadable", "terminable",
                      "workingSet", "threads", "parentPid", "owner", "times"});
        SimProcess p;
        p.pid = Dword(r, o, f, "pid");
        // insert tells in its second result whether the identifier was new. Identifiers must be
        // unique because the figures are tied to a process by nothing else.
        if (!seen.insert(p.pid).second)
            r.Fail(f + ".pid", "process identifier " + std::to_string(p.pid) + " is used twice");
        p.exeName = r.Text(r.Required(o, f, "exeName"), f + ".exeName");
        if (p.exeName.empty())
            r.Fail(f + ".exeName", "must not be empty");
        if (const auto path = OptionalText(r, o, f, "modulePath"))
            p.modulePath = *path;
        if (o.has("openable"))
            p.openable = r.Flag(o["openable"], f + ".openable");
        if (o.has("modulesReadable"))
            p.modulesReadable = r.Flag(o["modulesReadable"], f + ".modulesReadable");
        if (o.has("terminable"))
            p.terminable = r.Flag(o["terminable"], f + ".terminable");
        const JsonValue& ws = o["workingSet"];
        // Null and a missing field both leave the working set as SimProcess starts it, which
        // differs from a given 0.
        if (!ws.isMissing() && !ws.isNull())
            p.workingSet = r.Whole(ws, f + ".workingSet", kMaxBytes);
        if (o.has("threads"))
            p.threads = Dword(r, o, f, "threads");
        if (o.has("parentPid"))
            p.parentPid = Dword(r, o, f, "parentPid");
        if (const auto owner = OptionalText(r, o, f, "owner"))
            p.owner = *owner;
        // A missing field keeps the default readings, while an empty list replaces them with none.
        if (o.has("times"))
            p.times = ReadProcessTimes(r, o["times"], f + ".times");
        processes.push_back(std::move(p));
    }
    return processes;
}

// A path as Windows compares it: letters without case, either slash.
std::string FileKey(std::string path) {
    std::replace(path.begin(), path.end(), '/', '\\');
    return Lower(path);
}

std::map<std::string, std::string> ReadFiles(const Reader& r, const JsonValue& value) {
    std::map<std::string, std::string> files;
    if (value.isMissing())
        return files;
    const JsonValue& o = r.Object(value, "files");
    std::set<std::string> seen;
    // Each member is a file here, even one whose name starts with "_", since that is a valid file
    // name; comments cannot be placed in this object.
    for (const auto& [path, member] : o.members()) {
        const std::string f = "files[" + Quoted(path) + "]";
        if (path.empty())
            r.Fail(f, "a file needs a path");
        // seen holds the folded form while the result keeps the path as written. "C:/A.txt" and
        // "c:\a.txt" both fold to "c:\a.txt", so the second is refused; in the map they would be
        // two files, and a look-up by folded path would reach just one of them.
        if (!seen.insert(FileKey(path)).second)
            r.Fail(f, "the same file is listed twice (paths compare without letter case)");
        // A plain text is the content itself. Content that JSON text cannot hold, such as
        // arbitrary bytes, is given as an object with base64.
        if (member.isText()) {
            files[path] = member.text();
            continue;
        }
        const JsonValue& content = r.Object(member, f);
        r.OnlyFields(content, f, {"base64"});
        const std::string base64 = r.Text(r.Required(content, f, "base64"), f + ".base64");
        const auto decoded = DecodeBase64(base64);
        if (!decoded)
            r.Fail(f + ".base64", "is not valid base64");
        files[path] = *decoded;
    }
    return files;
}

// A number passes through unchanged, which lets a fixture store a kind that has no name in the
// table. Names are compared with their case, so "reg_sz" is refused.
std::uint32_t ValueType(const Reader& r, const JsonValue& value, const std::string& field) {
    if (value.isNumber())
        return static_cast<std::uint32_t>(r.Whole(value, field, kMaxDword));
    const std::string name = r.Text(value, field);
    static const std::pair<const char*, std::uint32_t> kinds[] = {
        {"REG_NONE", REG_NONE},     {"REG_SZ", REG_SZ},       {"REG_EXPAND_SZ", REG_EXPAND_SZ},
        {"REG_BINARY", REG_BINARY}, {"REG_DWORD", REG_DWORD}, {"REG_MULTI_SZ", REG_MULTI_SZ},
    };
    for (const auto& [kindName, kind] : kinds)
        if (name == kindName)
            return kind;
    r.Fail(field, "unknown value kind " + Quoted(name) +
                      " (REG_NONE, REG_SZ, REG_EXPAND_SZ, REG_BINARY, REG_DWORD, REG_MULTI_SZ or a number)");
}

// An empty text becomes one zero byte, not empty data. NULs inside the text are kept as they are.
std::vector<std::uint8_t> TextWithNul(const std::string& text) {
    std::vector<std::uint8_t> bytes(text.begin(), text.end());
    bytes.push_back(0);
    return bytes;
}

// Takes the two short forms first, a text or a number, and then the object that names its type.
// Just type and data are set here; ReadRegistry adds the root, the sub-key and the name.
SimRegistryValue ReadRegistryValue(const Reader& r, const JsonValue& value, const std::string& f) {
    SimRegistryValue v;
    if (value.isText()) {
        v.type = REG_SZ;
        v.data = TextWithNul(value.text());
        return v;
    }
    if (value.isNumber()) {
        const auto number = static_cast<std::uint32_t>(r.Whole(value, f, kMaxDword));
        v.type = REG_DWORD;
        // Lowest byte first, as Windows stores a REG_DWORD: 258, which is 0x102, gives the bytes
        // 2, 1, 0, 0.
        for (int shift = 0; shift < 32; shift += 8)
            v.data.push_back(static_cast<std::uint8_t>(number >> shift));
        return v;
    }
    if (!value.isObject())
        r.Fail(f, std::string("a value is a text (REG_SZ), a number (REG_DWORD) or an object with type and "
                              "hex or text, not ") +
                      KindName(value));
    const JsonValue& o = value;
    r.OnlyFields(o, f, {"type", "hex", "text"});
    v.type = ValueType(r, r.Required(o, f, "type"), f + ".type");
    const bool hasHex = o.has("hex");
    const bool hasText = o.has("text");
    // Equal flags mean that both are given or neither is, and both cases are faults: one leaves
    // the data in doubt, the other leaves it out.
    if (hasHex == hasText)
        r.Fail(f, "needs exactly one of \"hex\" (the exact bytes) and \"text\" (stored with its NUL)");
    // The type does not shape the data: a REG_DWORD given with text is stored as that text and its
    // NUL. Bytes that have to be exact belong in hex.
    v.data = hasHex ? r.Hex(r.Text(o["hex"], f + ".hex"), f + ".hex")
                    : TextWithNul(r.Text(o["text"], f + ".text"));
    return v;
}

std::vector<SimRegistryKey> ReadRegistry(const Reader& r, const JsonValue& value) {
    std::vector<SimRegistryKey> keys;
    if (value.isMissing())
        return keys;
    const JsonValue& o = r.Object(value, "registry");
    for (const auto& [path, member] : o.members()) {
        const std::string f = "registry[" + Quoted(path) + "]";
        if (!path.empty() && path.front() == '_')
            continue;
        // Only the first backslash splits the path: "HKLM\Software\X" gives the root HKLM and the
        // sub-key "Software\X". Without one, substr up to npos takes the whole path as the root
        // and the sub-key stays empty, which names the root key itself.
        const std::size_t slash = path.find('\\');
        SimRegistryKey key;
        key.root = SimRootKeyFromName(path.substr(0, slash));
        if (key.root == 0)
            r.Fail(f, "a key path starts with a root such as HKEY_LOCAL_MACHINE or HKLM");
        key.subKey = slash == std::string::npos ? std::string() : path.substr(slash + 1);
        const JsonValue& values = r.Object(member, f);
        // No name is passed over as a comment at this level, so a value called "_x" is written to
        // the registry.
        for (const auto& [name, value] : values.members()) {
            SimRegistryValue seeded = ReadRegistryValue(r, value, f + "." + Quoted(name));
            // Each value repeats the root and sub-key of its key, so that it can be understood
            // apart from the key that holds it.
            seeded.root = key.root;
            seeded.subKey = key.subKey;
            seeded.name = name;
            key.values.push_back(std::move(seeded));
        }
        keys.push_back(std::move(key));
    }
    return keys;
}

// A key path: a root, a backslash and a sub-key path that is not empty.
SimAbsentKey ReadKeyPath(const Reader& r, const JsonValue& value, const std::string& f) {
    const std::string path = r.Text(value, f);
    const std::size_t slash = path.find('\\');
    SimAbsentKey key;
    key.root = SimRootKeyFromName(path.substr(0, slash));
    // Stricter than the paths under "registry": "HKLM" and "HKLM\" are both refused, because an
    // absent root would mean removing a whole hive. It also guarantees a sub-key that is not
    // empty, on which ReadAbsentKeys relies.
    if (key.root == 0 || slash == std::string::npos || slash + 1 == path.size())
        r.Fail(f, "a key path is a root such as HKEY_LOCAL_MACHINE or HKLM, a backslash and the sub-key");
    key.subKey = path.substr(slash + 1);
    return key;
}

std::vector<SimAbsentKey> ReadAbsentKeys(const Reader& r, const JsonValue& value,
                                         const std::vector<SimRegistryKey>& given) {
    std::vector<SimAbsentKey> keys;
    if (value.isMissing())
        return keys;
    const std::vector<JsonValue>& list = r.Array(value, "absentKeys");
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::string f = "absentKeys[" + std::to_string(i) + "]";
        SimAbsentKey key = ReadKeyPath(r, list.at(i), f);
        std::string absent = Lower(key.subKey);
        // ReadKeyPath never gives an empty sub-key, so back() is valid. The separator is dropped
        // for the comparison alone; the key handed on keeps its spelling.
        if (absent.back() == '\\')
            absent.pop_back();
        // A key cannot be both missing and given values.
        for (const SimRegistryKey& g : given) {
            // The closing separators make the test compare whole names. Absent "Software\X"
            // clashes with the given "Software\X" and "Software\X\Run", but not with
            // "Software\Xy". A given parent of an absent key is fine, as the parent can exist
            // without it.
            const std::string path = Lower(g.subKey) + "\\";
            if (g.root == key.root && path.rfind(absent + "\\", 0) == 0)
                r.Fail(f, "the key is also given under \"registry\"");
        }
        keys.push_back(std::move(key));
    }
    return keys;
}

std::vector<HKEY> ReadReadOnlyHives(const Reader& r, const JsonValue& value) {
    std::vector<HKEY> hives;
    if (value.isMissing())
        return hives;
    const std::vector<JsonValue>& list = r.Array(value, "readOnlyHives");
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::string f = "readOnlyHives[" + std::to_string(i) + "]";
        const std::string name = r.Text(list.at(i), f);
        // The whole text has to be the name of a root, so "HKLM\Software" is refused: a hive is
        // read-only as a whole or not at all.
        const HKEY root = SimRootKeyFromName(name);
        if (root == 0)
            r.Fail(f, "unknown hive " + Quoted(name));
        hives.push_back(root);
    }
    return hives;
}

} // namespace

// Gives 0 for an unknown name, and callers test for that. The table's names must be in lower case,
// because the name is lowered before the comparison; "HKLM" and "hklm" are therefore the same
// root.
HKEY SimRootKeyFromName(const std::string& name) {
    static const std::pair<const char*, HKEY> roots[] = {
        {"hkey_classes_root", HKEY_CLASSES_ROOT},
        {"hkcr", HKEY_CLASSES_ROOT},
        {"hkey_current_user", HKEY_CURRENT_USER},
        {"hkcu", HKEY_CURRENT_USER},
        {"hkey_local_machine", HKEY_LOCAL_MACHINE},
        {"hklm", HKEY_LOCAL_MACHINE},
        {"hkey_users", HKEY_USERS},
        {"hku", HKEY_USERS},
        {"hkey_performance_data", HKEY_PERFORMANCE_DATA},
        {"hkey_current_config", HKEY_CURRENT_CONFIG},
        {"hkey_dyn_data", HKEY_DYN_DATA},
    };
    const std::string lower = Lower(name);
    for (const auto& [rootName, root] : roots)
        if (lower == rootName)
            return root;
    return 0;
}

// Parses the text, then reads one section after another into the fixture. The first fault throws,
// so a caller gets a complete fixture or none. Nothing is written to a registry here; the keys and
// hives are handed back for the caller to apply.
SimFixture ParseSimFixture(const std::string& json, const std::string& sourceName) {
    const Reader r(sourceName);
    support::JsonError error;
    const std::optional<JsonValue> document = support::ParseJson(json, error);
    // Fail does not return, so the document may be dereferenced from here on.
    if (!document)
        r.Fail({}, "not valid JSON at " + LineAndColumn(json, error.offset) + ": " + error.message);
    if (!document->isObject())
        r.Fail({}, std::string("a fixture is one JSON object, not ") + KindName(*document));
    const JsonValue& top = *document;
    // A new top-level field has to be added to this list as well as read below, or fixtures that
    // use it are refused as having an unknown field.
    r.OnlyFields(top, {},
                 {"description", "version", "shellVersion", "processor", "memory", "desktop", "drives",
                  "counters", "windowsFolder", "processes", "processFigures", "enumProcessesFails", "files",
                  "applicationFolder", "registry", "absentKeys", "readOnlyHives", "clipboard"});

    SimFixture fixture;
    SimMachine& m = fixture.machine;
    if (const auto description = OptionalText(r, top, {}, "description"))
        m.description = *description;
    m.version = ReadVersion(r, top["version"]);
    m.shellVersion = ReadShellVersion(r, top["shellVersion"]);
    m.processor = ReadProcessor(r, top["processor"]);
    // Memory and the process list are the two required sections; a fixture with nothing else gets
    // defaults for the rest.
    m.memory = ReadMemory(r, r.Required(top, {}, "memory"));
    m.desktop = ReadDesktop(r, top["desktop"]);
    m.drives = ReadDrives(r, top["drives"]);
    m.counters = ReadCounters(r, top["counters"]);
    if (const auto folder = OptionalText(r, top, {}, "windowsFolder"))
        m.windowsFolder = *folder;
    m.processes = ReadProcesses(r, r.Required(top, {}, "processes"));
    // Needs m.processes filled in first, since figures may be given just for a process in that
    // list.
    m.processFigures = ReadProcessFigures(r, top["processFigures"], m.processes);
    if (top.has("enumProcessesFails"))
        m.enumProcessesFails = r.Flag(top["enumProcessesFails"], "enumProcessesFails");
    m.files = ReadFiles(r, top["files"]);
    if (const auto folder = OptionalText(r, top, {}, "applicationFolder")) {
        // The test for an empty text comes first because back() on one is undefined. Either slash
        // counts as a trailing separator, so both "C:\App\" and "C:/App/" are refused.
        if (folder->empty() || folder->back() == '\\' || folder->back() == '/')
            r.Fail("applicationFolder", "must be a folder path without a trailing separator");
        m.applicationFolder = *folder;
    }
    if (const auto clipboard = OptionalText(r, top, {}, "clipboard"))
        m.clipboardText = *clipboard;
    fixture.registry = ReadRegistry(r, top["registry"]);
    // Read after the registry, whose keys it is checked against for a key that is both given and
    // absent.
    fixture.absentKeys = ReadAbsentKeys(r, top["absentKeys"], fixture.registry);
    fixture.readOnlyHives = ReadReadOnlyHives(r, top["readOnlyHives"]);
    return fixture;
}

} // namespace quenvary::platform
