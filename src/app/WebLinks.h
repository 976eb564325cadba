// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "process/OnlineLookup.h"

#include <QString>
#include <string>

namespace quenvary::platform {
class DialogApi;
class SystemApi;
} // namespace quenvary::platform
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

// An address a link or a lookup opens. A stored address is opened only when it is an https,
// http or file address: the desktop hands any other scheme, or a bare name, to whatever program
// claims it. A refused one leaves address empty, and refusal says so.
struct SiteAddress {
    std::string address;
    std::string refusal;
};

// The stored lookup site without blanks around it or a trailing "/"; an empty address when none
// is set, so no process list leaves the machine until the user names a site.
SiteAddress LookupSiteBase(registry::RegistryAccess& registry);

// The stored address, else the lookup site's home page when a lookup site is set, else (there is
// no public site yet) the documentation shipped beside the executable.
SiteAddress HomeSiteAddress(registry::RegistryAccess& registry, platform::SystemApi& system);
SiteAddress SecondSiteAddress(registry::RegistryAccess& registry, platform::SystemApi& system);

// Shows a refused address's refusal in a message box; true when there was one.
bool SayIfRefused(const SiteAddress& site, platform::DialogApi& dialogs);

// Where a lookup goes: the lookup site, else the home site's page. A refused stored address is
// said at once and gives a site that opens nothing.
process::LookupSite LookupSiteToOpen(registry::RegistryAccess& registry, platform::SystemApi& system,
                                     platform::DialogApi& dialogs);

// The folder documents are opened in: the root of the system drive.
std::string DocumentWorkingFolder(platform::SystemApi& system);

} // namespace quenvary::app
