// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/WebLinks.h"

#include "platform/SystemApi.h"
#include "registry/RegistryAccess.h"

namespace quenvary::app {

namespace {
std::string StoredOrDefault(registry::RegistryAccess& registry, platform::SystemApi& system, const char* valueName,
                            const char* document) {
    std::string address;
    if (registry.ReadRegString(platform::HKEY_LOCAL_MACHINE, kSettingsKey, valueName, address) &&
        address.find_first_not_of(' ') != std::string::npos)
        return address;
    const char sep = system.PathSeparator();
    return system.ApplicationFolder() + sep + "docs" + sep + document;
}
} // namespace

QString HomeSiteCaption() { return "Quenvary Lookup"; }
QString SecondSiteCaption() { return "Quenvary Docs"; }

std::optional<std::string> LookupSiteBase(registry::RegistryAccess& registry) {
    std::string base;
    if (!registry.ReadRegString(platform::HKEY_LOCAL_MACHINE, kSettingsKey, kLookupSiteValue, base))
        return std::nullopt;
    const std::size_t first = base.find_first_not_of(" \t");
    if (first == std::string::npos)
        return std::nullopt;
    base = base.substr(first, base.find_last_not_of(" \t") - first + 1);
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    if (base.empty())
        return std::nullopt;
    return base;
}

std::string HomeSiteAddress(registry::RegistryAccess& registry, platform::SystemApi& system) {
    std::string stored;
    if (registry.ReadRegString(platform::HKEY_LOCAL_MACHINE, kSettingsKey, kHomeSiteValue, stored) &&
        stored.find_first_not_of(' ') != std::string::npos)
        return stored;
    if (const auto lookup = LookupSiteBase(registry))
        return *lookup + "/";
    return StoredOrDefault(registry, system, kHomeSiteValue, "lookup.html");
}

std::string SecondSiteAddress(registry::RegistryAccess& registry, platform::SystemApi& system) {
    return StoredOrDefault(registry, system, kSecondSiteValue, "index.html");
}

std::string DocumentWorkingFolder(platform::SystemApi& system) {
    return system.PathSeparator() == '\\' ? "C:\\" : "/";
}

} // namespace quenvary::app
