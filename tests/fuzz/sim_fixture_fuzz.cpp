// SPDX-License-Identifier: GPL-3.0-or-later
// A fixture file describes a whole machine; a broken one must end in one clear error naming the
// file and the field, never in a crash or another kind of failure.
#include "platform/sim/SimFixture.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string json(reinterpret_cast<const char*>(data), size);
    try {
        (void)quenvary::platform::ParseSimFixture(json, "fuzz.json");
    } catch (const std::runtime_error& error) {
        if (std::string(error.what()).rfind("fuzz.json", 0) != 0)
            std::abort(); // every message starts with the file it is about
    }
    return 0;
}
