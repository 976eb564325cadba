// SPDX-License-Identifier: GPL-3.0-or-later
// A process's cgroup file: its group names are chosen by whoever may make groups (a user's own
// service manager, a container engine). The reader never reads past the text, and an
// application it finds has an id and a printable name.
#include "platform/host/CgroupText.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace quenvary::platform::host;

namespace {
bool Printable(std::string_view text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return false;
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const auto& app :
         {ApplicationOfCgroups(text), ApplicationOfCgroupPath(text), ApplicationOfUnit(text)}) {
        if (app && (app->id.empty() || app->name.empty() || !Printable(app->id) || !Printable(app->name) ||
                    !Printable(app->desktopFileId)))
            std::abort();
    }
    // Unescaping only ever shortens.
    if (UnescapeUnitPart(text).size() > text.size())
        std::abort();
    return 0;
}
