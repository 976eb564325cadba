// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How the program names the machine in words: the Windows names of both system-information
// objects, the processor names and the version texts built from them. Where the system
// record carries a name of its own (the Linux host), that name is used instead of the
// Windows tables, in the same place and format.
#include "platform/SystemApi.h"

#include <cstdint>
#include <optional>
#include <string>

namespace quenvary::process {

// The Windows name of cSystemInfo by major and minor version ("Windows XP ", ...).
std::string WinNameFor(std::uint32_t major, std::uint32_t minor);

// The finer operating-system name of clsSysInfo, which knows the service-pack levels of
// Windows 95 and 98. Empty for versions it has no name for.
std::string OsNameFor(std::uint32_t platformId, std::uint32_t major, std::uint32_t minor,
                      std::uint32_t build);

// The processor name by the processor type of the system record; "(unknown)" otherwise.
std::string CpuNameFor(std::uint32_t processorType);

// "5.1 (Build 2600)".
std::string WinVersionText(std::uint32_t major, std::uint32_t minor, std::uint32_t build);

// The operating-system description of clsSysInfo: name, one blank, "5.1 Build (2600)".
std::string OsVersionText(const platform::OsVersionInfo& version);

// "Internet Explorer 6.0.2900"; a library name of the host's own replaces "Internet Explorer".
// Nothing (a failed query) gives "Internet Explorer 0.0.0".
std::string IEVersionText(const std::optional<platform::DllVersionInfo>& version);

} // namespace quenvary::process
