// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <optional>
#include <string>

namespace quenvary::platform {
class SystemApi;
}
namespace quenvary::registry {
class RegistryAccess;
}

namespace quenvary::app {

// The program's settings key, where the web addresses are kept beside the other settings.
inline constexpr const char* kSettingsKey = "software\\voskar\\quenvary\\ramopt";
// Value names of the two addresses behind the header's web links.
inline constexpr const char* kHomeSiteValue = "HomeSite";
inline constexpr const char* kSecondSiteValue = "SecondSite";
// Value name of the lookup site's base address (scheme and host), to which the lookups append
// their page and query.
inline constexpr const char* kLookupSiteValue = "LookupSite";

QString HomeSiteCaption();
QString SecondSiteCaption();

// The stored lookup site without blanks around it or a trailing "/"; nothing when none is set,
// so no process list leaves the machine until the user names a site.
std::optional<std::string> LookupSiteBase(registry::RegistryAccess& registry);

// The stored address, else the lookup site's home page when a lookup site is set, else (there is
// no public site yet) the documentation shipped beside the executable.
std::string HomeSiteAddress(registry::RegistryAccess& registry, platform::SystemApi& system);
std::string SecondSiteAddress(registry::RegistryAccess& registry, platform::SystemApi& system);

// The folder documents are opened in: the root of the system drive.
std::string DocumentWorkingFolder(platform::SystemApi& system);

} // namespace quenvary::app
