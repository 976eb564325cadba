// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/LocalFiles.h"

#include "platform/host/PrivateFiles.h"

namespace quenvary::platform {

// Calls the host's file code directly, without a platform object, so choosing the simulated
// machine does not redirect the write.
bool ReplaceLocalFile(const std::string& path, std::string_view content, std::string& why) {
    return host::ReplaceNamedFile(path, content, why);
}

} // namespace quenvary::platform
