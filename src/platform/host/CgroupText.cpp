// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/host/CgroupText.h"

#include <vector>

namespace quenvary::platform::host {

namespace {

bool StartsWith(std::string_view s, std::string_view start) {
    return s.size() >= start.size() && s.substr(0, start.size()) == start;
}
bool EndsWith(std::string_view s, std::string_view end) {
    return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

std::optional<unsigned> HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return static_cast<unsigned>(c - '0');
    if (c >= 'a' && c <= 'f')
        return static_cast<unsigned>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return static_cast<unsigned>(c - 'A' + 10);
    return std::nullopt;
}

// The parts of s between the separators; an escaped separator ("\x2d") is no separator.
std::vector<std::string_view> Split(std::string_view s, char separator) {
    std::vector<std::string_view> parts;
    for (;;) {
        const std::size_t at = s.find(separator);
        parts.push_back(s.substr(0, at));
        if (at == std::string_view::npos)
            return parts;
        s.remove_prefix(at + 1);
    }
}

std::string ContainerName(std::string_view engine, std::string_view id) {
    return std::string(engine) + " container " + UnescapeUnitPart(id.substr(0, 12));
}

// Nothing when the id is empty: a name of control characters alone names nothing.
std::optional<Application> Named(ApplicationKind kind, std::string id) {
    if (id.empty())
        return std::nullopt;
    Application app;
    app.kind = kind;
    app.name = id;
    app.id = std::move(id);
    return app;
}

// app[-LAUNCHER]-ID-RANDOM.scope or app[-LAUNCHER]-ID[@RANDOM].service.
std::optional<Application> DesktopLaunch(std::string_view unit) {
    const bool scope = EndsWith(unit, ".scope");
    if (!StartsWith(unit, "app-") || (!scope && !EndsWith(unit, ".service")))
        return std::nullopt;
    std::string_view stem = unit.substr(0, unit.rfind('.'));
    if (!scope)
        stem = stem.substr(0, stem.find('@'));
    std::vector<std::string_view> pieces = Split(stem, '-');
    if (scope)
        pieces.pop_back(); // the scope's own random part
    // pieces[0] is "app"; then the launcher, where there is one, and the id. An id whose dashes
    // were not escaped takes every piece after the launcher.
    std::string_view launcher;
    std::string id;
    for (std::size_t i = 1; i < pieces.size(); ++i) {
        if (i == 1 && pieces.size() > 2) {
            launcher = pieces[i];
            continue;
        }
        id += (id.empty() ? "" : "-") + UnescapeUnitPart(pieces[i]);
    }
    if (EndsWith(id, ".desktop"))
        id.resize(id.size() - std::string_view(".desktop").size());
    if (id.empty())
        return Named(ApplicationKind::Desktop, UnescapeUnitPart(unit));
    auto app = Named(launcher == "flatpak" ? ApplicationKind::Flatpak : ApplicationKind::Desktop, id);
    app->desktopFileId = id + ".desktop";
    return app;
}

// snap.NAME.APP-RANDOM.scope.
std::optional<Application> SnapApplication(std::string_view unit) {
    if (unit.size() <= 11 || !StartsWith(unit, "snap.") || !EndsWith(unit, ".scope"))
        return std::nullopt;
    const std::string_view rest = unit.substr(5, unit.size() - 5 - 6);
    const std::size_t dot = rest.find('.');
    if (dot == 0 || dot == std::string_view::npos || dot + 1 == rest.size())
        return std::nullopt;
    return Named(ApplicationKind::Snap, UnescapeUnitPart(rest.substr(0, dot)));
}

// docker-ID.scope, libpod-ID.scope and the monitor of that container, libpod-conmon-ID.scope.
std::optional<Application> Container(std::string_view unit) {
    if (!EndsWith(unit, ".scope"))
        return std::nullopt;
    const std::string_view stem = unit.substr(0, unit.size() - 6);
    ApplicationKind kind;
    std::string_view id;
    if (StartsWith(stem, "docker-")) {
        kind = ApplicationKind::Docker;
        id = stem.substr(7);
    } else if (StartsWith(stem, "libpod-")) {
        kind = ApplicationKind::Podman;
        id = stem.substr(7);
        if (StartsWith(id, "conmon-"))
            id.remove_prefix(7);
    } else {
        return std::nullopt;
    }
    if (id.empty())
        return std::nullopt;
    auto app = Named(kind, UnescapeUnitPart(id));
    if (app)
        app->name = ContainerName(kind == ApplicationKind::Docker ? "Docker" : "Podman", id);
    return app;
}

std::optional<Application> Service(std::string_view unit) {
    if (!EndsWith(unit, ".service") || unit.size() == 8)
        return std::nullopt;
    return Named(ApplicationKind::Service, UnescapeUnitPart(unit.substr(0, unit.size() - 8)));
}

bool IsUserManager(std::string_view part) {
    return StartsWith(part, "user@") && EndsWith(part, ".service");
}

// True when the comma-separated list of controllers holds name.
bool HasController(std::string_view controllers, std::string_view name) {
    for (const std::string_view controller : Split(controllers, ','))
        if (controller == name)
            return true;
    return false;
}

} // namespace

std::string UnescapeUnitPart(std::string_view part) {
    std::string out;
    out.reserve(part.size());
    for (std::size_t i = 0; i < part.size(); ++i) {
        char c = part[i];
        if (c == '\\' && i + 3 < part.size() && part[i + 1] == 'x') {
            const auto high = HexDigit(part[i + 2]);
            const auto low = HexDigit(part[i + 3]);
            if (high && low) {
                c = static_cast<char>(*high * 16 + *low);
                i += 3;
            }
        }
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7f)
            out += c;
    }
    return out;
}

std::optional<Application> ApplicationOfUnit(std::string_view unit) {
    // systemd writes every byte outside its few characters escaped: a name holding a control
    // character as such (a line break, a carriage return) is no unit of its.
    for (const char c : unit)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return std::nullopt;
    if (auto app = DesktopLaunch(unit))
        return app;
    if (auto app = SnapApplication(unit))
        return app;
    if (auto app = Container(unit))
        return app;
    return Service(unit);
}

std::optional<Application> ApplicationOfCgroupPath(std::string_view path) {
    bool belowUserManager = false;
    for (const std::string_view part : Split(path, '/')) {
        // A group outside the reader's own cgroup namespace shows as "/../..".
        if (part.empty() || part == "." || part == ".." || EndsWith(part, ".slice"))
            continue;
        if (!belowUserManager && IsUserManager(part)) {
            belowUserManager = true;
            continue;
        }
        return ApplicationOfUnit(part);
    }
    return std::nullopt;
}

namespace {

// A line of the kernel's: "HIERARCHY:CONTROLLERS:PATH" with a path from the root. The path may
// hold colons of its own, and, where a kernel let a name hold a line break, the lines after it
// that are not lines of the kernel's: no name holds a slash, so such a line cannot start a path.
struct CgroupLine {
    std::string_view hierarchy;
    std::string_view controllers;
    std::string_view path;
};
std::optional<CgroupLine> KernelLine(std::string_view line) {
    const std::size_t first = line.find(':');
    const std::size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
    if (second == std::string_view::npos || first == 0 ||
        line.substr(0, first).find_first_not_of("0123456789") != std::string_view::npos ||
        line.substr(second + 1, 1) != "/")
        return std::nullopt;
    return CgroupLine{line.substr(0, first), line.substr(first + 1, second - first - 1),
                      line.substr(second + 1)};
}

std::vector<CgroupLine> KernelLines(std::string_view text) {
    std::vector<CgroupLine> lines;
    for (const std::string_view line : Split(text, '\n')) {
        if (auto parsed = KernelLine(line))
            lines.push_back(*parsed);
        else if (!lines.empty() && !line.empty()) // the rest of the path before, line break and all
            lines.back().path = std::string_view(lines.back().path.data(),
                                                 line.data() + line.size() - lines.back().path.data());
    }
    return lines;
}

} // namespace

std::optional<Application> ApplicationOfCgroups(std::string_view text) {
    std::optional<std::string_view> unified;
    std::optional<std::string_view> systemd;
    for (const CgroupLine& line : KernelLines(text)) {
        if (line.hierarchy == "0" && line.controllers.empty() && !unified)
            unified = line.path;
        else if (HasController(line.controllers, "name=systemd") && !systemd)
            systemd = line.path;
    }
    if (unified)
        if (auto app = ApplicationOfCgroupPath(*unified))
            return app;
    return systemd ? ApplicationOfCgroupPath(*systemd) : std::nullopt;
}

} // namespace quenvary::platform::host
