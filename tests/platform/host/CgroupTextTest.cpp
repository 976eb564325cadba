// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/host/CgroupText.h"

#include <gtest/gtest.h>

#include <string>

namespace quenvary::platform::host {
namespace {

// Feeds texts in the form of /proc/PID/cgroup to ApplicationOfCgroups and compares the application
// it finds with the expected one. App and Launched build the expectations, a Case pairs one with
// its text, and Check compares them field by field. The tables move from well-formed units on the
// unified hierarchy, through the older hierarchies, to malformed and forged text. Throughout, only
// the unified line and the name=systemd line may name an application, and the unified one wins
// when both do. The last test calls UnescapeUnitPart directly, for the decoding of escapes in unit
// names.
constexpr const char* kDockerId = "3f4e5a6b7c8d9e0f1a2b3c4d5e6f7a8b9c0d1e2f3a4b5c6d7e8f9a0b1c2d3e4f";
constexpr const char* kPodmanId = "9c1d0e5b2a7f4c3e8d6b1a0f9e8d7c6b5a4f3e2d1c0b9a8f7e6d5c4b3a2f1e0d";

// An empty name means that the application is shown by its id, as services and snaps are.
// Containers pass a name of their own, made from the first twelve characters of the id.
Application App(ApplicationKind kind, std::string id, std::string name = {}, std::string desktopFileId = {}) {
    Application app;
    app.kind = kind;
    // Must stay ahead of the move of id below, which may leave id empty and the name with it.
    app.name = name.empty() ? id : name;
    app.id = std::move(id);
    app.desktopFileId = std::move(desktopFileId);
    return app;
}

// For launches whose unit name yields a desktop id: the id doubles as the name, and the desktop
// file is the id with .desktop added. Snaps, containers and services go through App instead and
// expect an empty desktopFileId.
Application Launched(ApplicationKind kind, const std::string& id) {
    return App(kind, id, id, id + ".desktop");
}

struct Case {
    const char* name;
    // A std::string and not a char pointer, so that a text can hold a NUL.
    std::string text;
    // Empty when the text must name no application.
    std::optional<Application> app;
};

// A failed ASSERT leaves only this function, so the caller's loop still runs its remaining cases.
void Check(const Case& c) {
    // PrintToString writes line breaks and control characters as escapes, which keeps the trace of
    // the malformed texts readable.
    SCOPED_TRACE(std::string(c.name) + ": " + testing::PrintToString(c.text));
    const auto app = ApplicationOfCgroups(c.text);
    // Has to stop here on a mismatch: the comparisons below dereference both optionals but test
    // only app.
    ASSERT_EQ(app.has_value(), c.app.has_value());
    if (app) {
        EXPECT_EQ(static_cast<int>(app->kind), static_cast<int>(c.app->kind));
        EXPECT_EQ(app->id, c.app->id);
        EXPECT_EQ(app->name, c.app->name);
        EXPECT_EQ(app->desktopFileId, c.app->desktopFileId);
    }
}

const std::string kUser = "0::/user.slice/user-1000.slice/user@1000.service";

// Lines as systemd, the desktops' launchers and the container engines make them on a machine
// with the unified hierarchy only.
TEST(CgroupText, UnitsOfTheUnifiedHierarchy) {
    using K = ApplicationKind;
    const std::string docker = kDockerId;
    const std::string podman = kPodmanId;
    // In app-gnome-firefox\x2desr-2214.scope the launcher gnome and the part after the last dash
    // go, and \x2d becomes a dash, leaving firefox-esr. A plain dash inside the id survives too,
    // as in google-chrome. Services end the id at the @ instead. With nothing left for an id, as
    // in app-2214.scope, the launch still counts and is named by the whole unit. Groups below a
    // container's scope, such as init.scope, do not hide the container.
    const Case cases[] = {
        {"GNOME Shell launch", kUser + "/app.slice/app-gnome-org.gnome.Terminal-3021.scope\n",
         Launched(K::Desktop, "org.gnome.Terminal")},
        {"GNOME, escaped dash", kUser + "/app.slice/app-gnome-firefox\\x2desr-2214.scope\n",
         Launched(K::Desktop, "firefox-esr")},
        {"dash left unescaped", kUser + "/app.slice/app-gnome-google-chrome-2214.scope\n",
         Launched(K::Desktop, "google-chrome")},
        {"KDE launch", kUser + "/app.slice/app-org.kde.konsole-7fa1b2c3d4e54d1e9f00a1b2c3d4e5f6.scope\n",
         Launched(K::Desktop, "org.kde.konsole")},
        {"KDE autostart service", kUser + "/app.slice/app-org.kde.kdeconnect.daemon@autostart.service\n",
         Launched(K::Desktop, "org.kde.kdeconnect.daemon")},
        {"service launch", kUser + "/app.slice/app-firefox@ab12.service\n", Launched(K::Desktop, "firefox")},
        {"launcher and service", kUser + "/app.slice/app-gnome-org.gnome.Calculator@1a2b3c.service\n",
         Launched(K::Desktop, "org.gnome.Calculator")},
        {"id with .desktop", kUser + "/app.slice/app-firefox.desktop@x1.service\n",
         Launched(K::Desktop, "firefox")},
        {"launch without id", kUser + "/app.slice/app-2214.scope\n", App(K::Desktop, "app-2214.scope")},
        {"Flatpak", kUser + "/app.slice/app-flatpak-org.mozilla.firefox-2519.scope\n",
         Launched(K::Flatpak, "org.mozilla.firefox")},
        {"snap", kUser + "/app.slice/snap.firefox.firefox-5cb6b8b5-4a2d-4b48-9a6e-0e4f5d3e6c1a.scope\n",
         App(K::Snap, "firefox")},
        {"older snap", kUser + "/snap.spotify-client.spotify-client.0e4f5d3e.scope\n",
         App(K::Snap, "spotify-client")},
        {"Docker", "0::/system.slice/docker-" + docker + ".scope\n",
         App(K::Docker, docker, "Docker container 3f4e5a6b7c8d")},
        {"Docker, the container's own groups", "0::/system.slice/docker-" + docker + ".scope/init.scope\n",
         App(K::Docker, docker, "Docker container 3f4e5a6b7c8d")},
        {"Podman as root", "0::/machine.slice/libpod-" + podman + ".scope/container\n",
         App(K::Podman, podman, "Podman container 9c1d0e5b2a7f")},
        {"Podman's monitor", "0::/machine.slice/libpod-conmon-" + podman + ".scope\n",
         App(K::Podman, podman, "Podman container 9c1d0e5b2a7f")},
        {"rootless Podman", kUser + "/user.slice/libpod-" + podman + ".scope\n",
         App(K::Podman, podman, "Podman container 9c1d0e5b2a7f")},
        {"system service", "0::/system.slice/cron.service\n", App(K::Service, "cron")},
        {"service instance", "0::/system.slice/system-getty.slice/getty@tty1.service\n",
         App(K::Service, "getty@tty1")},
        {"escaped service",
         "0::/system.slice/system-systemd\\x2dfsck.slice/systemd-fsck@dev-disk-by\\x2duuid-1a2b.service\n",
         App(K::Service, "systemd-fsck@dev-disk-by-uuid-1a2b")},
        {"user service", kUser + "/session.slice/pipewire.service\n", App(K::Service, "pipewire")},
        {"colon in a name", "0::/system.slice/odd:name.service\n", App(K::Service, "odd:name")},
        {"outside our namespace", "0::/../../system.slice/cron.service\n", App(K::Service, "cron")},
        // No application: the caller falls back to the session's leader or "other".
        {"login session", "0::/user.slice/user-1000.slice/session-2.scope\n", std::nullopt},
        {"terminal's shell", kUser + "/app.slice/app-org.gnome.Terminal.slice/vte-spawn-4a1b2c3d.scope\n",
         std::nullopt},
        {"user manager", kUser + "/init.scope\n", std::nullopt},
        {"user manager alone", kUser + "\n", std::nullopt},
        {"system manager", "0::/init.scope\n", std::nullopt},
        {"root", "0::/\n", std::nullopt},
        {"slices only", "0::/user.slice/user-1000.slice\n", std::nullopt},
        {"a scope of another shape", "0::/system.slice/run-r1b2c3.scope\n", std::nullopt},
    };
    for (const Case& c : cases)
        Check(c);
}

// Machines that keep systemd's units in the older hierarchies: the unified line stays at the
// root and "name=systemd" carries the unit; on a hybrid machine both carry it.
TEST(CgroupText, UnitsOfTheOlderHierarchies) {
    using K = ApplicationKind;
    // The unified line is present but stays at the root, so the search has to go on to the
    // name=systemd line. The pids and cpu lines above it carry paths as well and must be passed
    // over.
    const std::string legacy = "12:pids:/user.slice/user-1000.slice/user@1000.service\n"
                               "5:cpu,cpuacct:/user.slice\n"
                               "1:name=systemd:/user.slice/user-1000.slice/user@1000.service/app.slice/"
                               "app-gnome-org.gnome.Nautilus-2301.scope\n"
                               "0::/\n";
    // The two lines name different services on purpose: ssh can only come from the unified line,
    // although it is printed last.
    const std::string hybrid = "9:name=systemd:/system.slice/cron.service\n"
                               "4:memory:/system.slice/cron.service\n"
                               "0::/system.slice/ssh.service\n";
    // The controller field is a list split at commas, and name=systemd must match one entry in
    // full: name=systemd,name=other counts, name=systemdx does not.
    const Case cases[] = {
        {"legacy", legacy, Launched(K::Desktop, "org.gnome.Nautilus")},
        {"hybrid: the unified line first", hybrid, App(K::Service, "ssh")},
        {"systemd among named controllers", "3:name=systemd,name=other:/system.slice/cron.service\n",
         App(K::Service, "cron")},
        {"v1 without a unified line", "1:name=systemd:/system.slice/cron.service\n", App(K::Service, "cron")},
        {"another controller's unit does not count", "4:memory:/system.slice/cron.service\n0::/\n",
         std::nullopt},
        {"a name like systemd's", "1:name=systemdx:/system.slice/cron.service\n", std::nullopt},
        {"the first of two unified lines", "0::/system.slice/a.service\n0::/system.slice/b.service\n",
         App(K::Service, "a")},
    };
    for (const Case& c : cases)
        Check(c);
}

TEST(CgroupText, TextThatIsNoCgroupFile) {
    // A line needs two colons, and the unified line nothing between them. Control characters are
    // dropped whether raw or escaped, so a name made of them alone counts as empty; a launch then
    // falls back to its unit name, app-gnome--12.scope. The length 31 in the last case keeps the
    // text from ending at its NUL. That text must give nothing, not a service called cron.
    const Case cases[] = {
        {"empty", "", std::nullopt},
        {"line ends only", "\n\n\n", std::nullopt},
        {"one colon", "0:/system.slice/cron.service\n", std::nullopt},
        {"no colon", "/system.slice/cron.service\n", std::nullopt},
        {"controllers on the unified line", "0:cpu:/system.slice/cron.service\n", std::nullopt},
        {"empty unit names", "0::/system.slice/.service\n", std::nullopt},
        {"bare prefixes", "0::/system.slice/docker-.scope\n", std::nullopt},
        {"bare snap", "0::/system.slice/snap.scope\n", std::nullopt},
        {"snap without its app", "0::/system.slice/snap.firefox.scope\n", std::nullopt},
        // Names of control characters alone leave nothing to name an application by.
        {"service named by control characters", "0::/system.slice/\x01\\x02.service\n", std::nullopt},
        {"snap named by control characters", "0::/snap.\\x07.app-1.scope\n", std::nullopt},
        {"container named by control characters", "0::/docker-\x1b.scope\n", std::nullopt},
        {"launch named by control characters", "0::/app-gnome-\\x0a-12.scope\n",
         App(ApplicationKind::Desktop, "app-gnome--12.scope")},
        {"a NUL inside", std::string("0::/system.slice/cr\0on.service\n", 31), std::nullopt},
    };
    for (const Case& c : cases)
        Check(c);
}

// A user may name the groups below their own service manager. A name that holds a line break or
// a carriage return must not read as a line of the kernel's naming another application. This
// kernel refuses a line break in a cgroup's name and prints a carriage return as it is (the first
// text, read from /proc/PID/cgroup of a process moved into such a group); the others are what a
// kernel that let a line break through would print. No name holds a slash, so no forged line
// starts a path.
TEST(CgroupText, ALineBreakInAGroupsNameNamesNoApplication) {
    // A forged line shows by its path, which lacks the leading slash, and it also discredits the
    // line before it: ssh.service followed by 0::junk is one group's name broken in two, so ssh is
    // not reported. A well-formed line after the forged one is still read, which is how cron is
    // found in the last case.
    const Case cases[] = {
        {"carriage return, as this kernel prints it",
         "9:name=systemd:/\n8:pids:/\n7:blkio:/\n6:freezer:/\n5:devices:/\n"
         "4:memory:/process_api/18fd280b304bb3a60383db69cf2b420a\n3:cpuset:/\n2:cpuacct:/\n1:cpu:/\n"
         "0::/qv-probe/app-gnome-x\r0::app-forged-1.scope\n",
         std::nullopt},
        {"a unified line forged in an older hierarchy's name, printed before the real one",
         "9:name=systemd:/user.slice/evil\n0::app-forged-1.scope\n8:pids:/\n"
         "0::/user.slice/user-1000.slice/session-2.scope\n",
         std::nullopt},
        {"a systemd line forged after a unified name that names nothing",
         kUser + "/app.slice/evil\n1:name=systemd:ssh.service\n", std::nullopt},
        {"a name that ends like a service before its line break", "0::/system.slice/ssh.service\n0::junk\n",
         std::nullopt},
        {"the real line after a forged one still counts",
         "9:name=systemd:/user.slice/evil\n0::app-forged-1.scope\n0::/system.slice/cron.service\n",
         App(ApplicationKind::Service, "cron")},
    };
    for (const Case& c : cases)
        Check(c);
}

// An escape takes exactly two hex digits: in firefox\x2desr the e after 2d belongs to the text,
// although it is a hex digit too. Incomplete or invalid escapes stay as written. Since \x2F yields
// a slash, a path has to be split into its groups before the parts are unescaped.
TEST(CgroupText, UnescapingKeepsTextPrintable) {
    const struct {
        const char* part;
        const char* text;
    } cases[] = {
        {"firefox\\x2desr", "firefox-esr"},
        {"a\\x2Fb", "a/b"},       // capital hex digits
        {"a\\x0ab\\x7fc", "abc"}, // control characters left out
        {"a\\x2", "a\\x2"},       // cut short: kept as written
        {"a\\xzz", "a\\xzz"},     // not hex
        {"\\x41\\x42", "AB"},
        {"tab\there", "tabhere"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UnescapeUnitPart(c.part), c.text) << c.part;
}

} // namespace
} // namespace quenvary::platform::host
