// SPDX-License-Identifier: GPL-3.0-or-later
// The package database's texts: dpkg's status file and a package's copyright file. Anyone who
// builds a package writes them.
#include "platform/host/DpkgText.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace quenvary::platform::host;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    ParseDpkgStatus(text, [&](DpkgStanza&& stanza) {
        // Every field is a piece of one line of the text: never longer than the text, never
        // holding a line end.
        for (const std::string* field :
             {&stanza.package, &stanza.architecture, &stanza.version, &stanza.maintainer, &stanza.summary}) {
            if (field->size() > size || field->find('\n') != std::string::npos)
                std::abort();
        }
        if (MaintainerName(stanza.maintainer).size() > stanza.maintainer.size())
            std::abort();
    });
    const std::string line = FirstCopyrightLine(text);
    if (line.size() > kCopyrightLineBytes || line.find('\n') != std::string::npos)
        std::abort();
    return 0;
}
