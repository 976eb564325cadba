// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reader of /proc/<pid>/cgroup: which systemd unit a process runs in, and the application that
// unit stands for. Cgroup names are chosen by whoever may make cgroups (a user's own service
// manager, a container engine), so nothing here trusts their shape.
#include "platform/ProcessFiguresApi.h"

#include <optional>
#include <string>
#include <string_view>

namespace quenvary::platform::host {

// The application of the process whose cgroup file this is: from the unified hierarchy's line
// ("0::PATH"), else, where that names none (a machine that keeps systemd's units in the older
// hierarchies only), from the "name=systemd" line. Nothing when neither names one.
std::optional<Application> ApplicationOfCgroups(std::string_view text);

// The application of a cgroup path such as
// "/user.slice/user-1000.slice/user@1000.service/app.slice/app-gnome-org.gnome.Terminal-1234.scope":
// its unit is the first part after the slices; under a user's service manager (user@UID.service)
// the first part after the slices below it. What lies below the unit (a container's own groups)
// does not count.
std::optional<Application> ApplicationOfCgroupPath(std::string_view path);

// The application a unit name stands for, tried in this order:
//  - app[-LAUNCHER]-ID-RANDOM.scope and app[-LAUNCHER]-ID[@RANDOM].service: a desktop launch of
//    the desktop entry ID; with the launcher "flatpak", the Flatpak application ID;
//  - snap.NAME.APP-RANDOM.scope: the snap NAME;
//  - docker-ID.scope and libpod-ID.scope (libpod-conmon-ID.scope: its monitor): containers;
//  - NAME.service: a service.
// Nothing for anything else (slices, sessions, init.scope, a scope of another shape).
std::optional<Application> ApplicationOfUnit(std::string_view unit);

// A unit name's part with systemd's escapes undone ("\x2d" is "-"); bytes that are control
// characters are left out.
std::string UnescapeUnitPart(std::string_view part);

} // namespace quenvary::platform::host
