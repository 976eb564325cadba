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

std::string HomeSiteAddress(registry::RegistryAccess& registry, platform::SystemApi& system) {
    return StoredOrDefault(registry, system, kHomeSiteValue, "lookup.html");
}

std::string SecondSiteAddress(registry::RegistryAccess& registry, platform::SystemApi& system) {
    return StoredOrDefault(registry, system, kSecondSiteValue, "index.html");
}

std::string DocumentWorkingFolder(platform::SystemApi& system) {
    return system.PathSeparator() == '\\' ? "C:\\" : "/";
}

} // namespace quenvary::app
