// SPDX-License-Identifier: GPL-3.0-or-later
#include "process/WindowsNaming.h"

#include "platform/Types.h"

namespace quenvary::process {

namespace {
// Turns version numbers and processor types into display texts by fixed tables. There are two
// Windows tables: WinNameFor looks at the major and minor number alone, while OsNameFor also uses
// the platform id and, through Windows9xName, the build. OsVersionText and IEVersionText let a
// name from the host's record replace the table name or the default prefix. The functions keep no
// state.
const char* const kUnknownVersion = "Windows Unknown Version";

std::string HostName(const std::string& osName) {
    return osName + " ";
}

// Chooses by minor number first and then by build. Minor 10 with build 2222 passes over 1998 and
// the range 1999 to 2182 and gives "Windows 98 SE "; minor 10 with build 1500 fits no range and
// gives an empty name.
std::string Windows9xName(std::uint32_t minor, std::uint32_t build) {
    if (minor == 0) { // Windows 95
        if (build == 950)
            return "Windows 95 ";
        if (build >= 951 && build <= 1079)
            return "Windows 95 SP1 ";
        return {};
    }
    if (minor >= 1 && minor <= 9)
        return build > 1080 ? "Windows 95 SR2 " : "";
    if (minor == 10) { // Windows 98
        if (build == 1998)
            return "Windows 98 ";
        if (build >= 1999 && build <= 2182)
            return "Windows 98 SP1 ";
        if (build >= 2183)
            return "Windows 98 SE ";
        return {};
    }
    if (minor == 90)
        return "Windows ME ";
    return {};
}
} // namespace

std::string WinNameFor(std::uint32_t major, std::uint32_t minor) {
    switch (major) {
    case 3:
        return minor == 5 ? "Windows NT " : "Windows ";
    case 4:
        if (minor == 0)
            return "Windows NT ";
        return minor == 1 ? "Windows 98 " : "Windows ME ";
    case 5:
        return minor == 1 ? "Windows XP " : "Windows 2000 ";
    default:
        // Major 0, which a failed version query leaves in cSystemInfo, ends here too.
        return kUnknownVersion;
    }
}

std::string OsNameFor(std::uint32_t platformId, std::uint32_t major, std::uint32_t minor,
                      std::uint32_t build) {
    // The platform id is tested before the major number because major 4 occurs on both platforms:
    // here it is NT 4, below it leads to the build table of Windows 95 and 98.
    if (platformId == platform::VER_PLATFORM_WIN32_NT) {
        switch (major) {
        case 3:
            return "Windows NT 3.51 ";
        case 4:
            return "Windows NT 4 ";
        case 5:
            if (minor == 0)
                return "Windows 2000 ";
            return minor == 1 ? "Windows XP " : "";
        default:
            return kUnknownVersion;
        }
    }
    if (platformId == platform::VER_PLATFORM_WIN32_WINDOWS)
        return major == 4 ? Windows9xName(minor, build) : kUnknownVersion;
    // A platform id other than these two has no table and gives an empty name.
    return {};
}

std::string CpuNameFor(std::uint32_t processorType) {
    switch (processorType) {
    case 386:
        return "Intel 386";
    case 486:
        return "Intel 486";
    case 586:
        return "Intel Pentium";
    case 4000:
        return "MIPS R4000";
    case 21064:
        return "DEC Alpha 21064";
    default:
        return "(unknown)";
    }
}

std::string WinVersionText(std::uint32_t major, std::uint32_t minor, std::uint32_t build) {
    return std::to_string(major) + "." + std::to_string(minor) + " (Build " + std::to_string(build) + ")";
}

std::string OsVersionText(const platform::OsVersionInfo& v) {
    const std::string name = v.osName
                                 ? HostName(*v.osName)
                                 : OsNameFor(v.platformId, v.majorVersion, v.minorVersion, v.buildNumber);
    return name + " " + std::to_string(v.majorVersion) + "." + std::to_string(v.minorVersion) + " Build (" +
           std::to_string(v.buildNumber) + ")";
}

std::string IEVersionText(const std::optional<platform::DllVersionInfo>& version) {
    const platform::DllVersionInfo v = version.value_or(platform::DllVersionInfo{});
    const std::string prefix = v.libraryName ? *v.libraryName + " " : std::string("Internet Explorer ");
    return prefix + std::to_string(v.majorVersion) + "." + std::to_string(v.minorVersion) + "." +
           std::to_string(v.buildNumber);
}

} // namespace quenvary::process
