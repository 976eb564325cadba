#pragma once
#include <QString>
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

QString HomeSiteCaption();
QString SecondSiteCaption();

// The stored address, or, until the project has a public site, the documentation shipped
// beside the executable.
std::string HomeSiteAddress(registry::RegistryAccess& registry, platform::SystemApi& system);
std::string SecondSiteAddress(registry::RegistryAccess& registry, platform::SystemApi& system);

// The folder documents are opened in: the root of the system drive.
std::string DocumentWorkingFolder(platform::SystemApi& system);

} // namespace quenvary::app
