// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/WebLinks.h"

#include "app/Form1Texts.h"
#include "platform/DialogApi.h"
#include "platform/SystemApi.h"
#include "registry/RegistryAccess.h"

#include <QUrl>

namespace quenvary::app {

namespace {

// Picks the address that a web link or a lookup opens, from values kept under the settings key,
// and falls back to documentation pages beside the executable. Stored reads and checks one value,
// and the functions after it choose by its three outcomes: an address, a refusal, or neither. A
// refusal counts as set, so it blocks the fallback and travels up until SayIfRefused shows it.
// Nothing is kept between calls; each one reads the registry again.
std::string Trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t");
    // A text of blanks only has no first character to start from, and substr would throw on npos.
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// https://host..., http://host... or file:/path (file:///path, file://host/path).
bool OpensAsSite(const std::string& address) {
    const QUrl url(QString::fromStdString(address));
    if (url.scheme() == "file")
        return url.path().startsWith('/');
    return (url.scheme() == "https" || url.scheme() == "http") && !url.host().isEmpty();
}

// The stored value without blanks around it, checked; an empty address when none is stored.
SiteAddress Stored(registry::RegistryAccess& registry, const char* valueName) {
    std::string stored;
    if (!registry.ReadRegString(platform::HKEY_LOCAL_MACHINE, kSettingsKey, valueName, stored))
        return {};
    stored = Trimmed(stored);
    // A value of blanks only is empty by now and counts as not set, so the caller's fallback
    // applies instead of a refusal.
    if (stored.empty() || OpensAsSite(stored))
        return {stored, {}};
    return {{},
            std::string("The address stored in ") + valueName + " (HKEY_LOCAL_MACHINE\\" + kSettingsKey +
                ") is not opened: only https, http and file addresses are.\n\n" + stored};
}

bool IsSet(const SiteAddress& site) {
    return !site.address.empty() || !site.refusal.empty();
}

// A page of the documentation shipped beside the executable.
SiteAddress Document(platform::SystemApi& system, const char* document) {
    const char sep = system.PathSeparator();
    return {system.ApplicationFolder() + sep + "docs" + sep + document, {}};
}

} // namespace

QString HomeSiteCaption() { return "Quenvary Lookup"; }
QString SecondSiteCaption() { return "Quenvary Docs"; }

SiteAddress LookupSiteBase(registry::RegistryAccess& registry) {
    SiteAddress base = Stored(registry, kLookupSiteValue);
    while (!base.address.empty() && base.address.back() == '/')
        base.address.pop_back();
    return base;
}

SiteAddress HomeSiteAddress(registry::RegistryAccess& registry, platform::SystemApi& system) {
    if (SiteAddress stored = Stored(registry, kHomeSiteValue); IsSet(stored))
        return stored;
    SiteAddress lookup = LookupSiteBase(registry);
    // A refused lookup site has an empty address: it gets no slash, and IsSet still passes its
    // refusal on.
    if (!lookup.address.empty())
        lookup.address += "/";
    return IsSet(lookup) ? lookup : Document(system, "lookup.html");
}

SiteAddress SecondSiteAddress(registry::RegistryAccess& registry, platform::SystemApi& system) {
    SiteAddress stored = Stored(registry, kSecondSiteValue);
    return IsSet(stored) ? stored : Document(system, "index.html");
}

bool SayIfRefused(const SiteAddress& site, platform::DialogApi& dialogs) {
    if (site.refusal.empty())
        return false;
    dialogs.MessageBox(site.refusal, kApplicationTitle, platform::MessageBoxButtons::Ok,
                       platform::MessageBoxIcon::Exclamation);
    return true;
}

process::LookupSite LookupSiteToOpen(registry::RegistryAccess& registry, platform::SystemApi& system,
                                     platform::DialogApi& dialogs) {
    const SiteAddress base = LookupSiteBase(registry);
    if (SayIfRefused(base, dialogs))
        return {};
    if (!base.address.empty())
        return {base.address, {}};
    // Reached only when the lookup site is neither set nor refused.
    const SiteAddress home = HomeSiteAddress(registry, system);
    if (SayIfRefused(home, dialogs))
        return {};
    return {std::nullopt, home.address};
}

std::string DocumentWorkingFolder(platform::SystemApi& system) {
    return system.PathSeparator() == '\\' ? "C:\\" : "/";
}

} // namespace quenvary::app
