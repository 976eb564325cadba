// SPDX-License-Identifier: GPL-3.0-or-later
// Registry data read back is outside input. The first byte picks the stored kind (REG_SZ,
// REG_DWORD or another), the rest is the stored data; it is written into an in-memory store
// and read back with ReadRegString, and the same bytes are taken as a full key path.
#include "platform/store/SqliteRegistry.h"
#include "registry/RegistryAccess.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace quenvary::platform;
using quenvary::registry::RegistryAccess;

// Counts boxes and answers Ok at once, so a run never waits for a user. The count is how the
// SplitRegPath check below learns whether a path was refused.
class SilentDialogs final : public DialogApi {
public:
    int shown = 0;
    MessageBoxResult MessageBox(const std::string&, const std::string&, MessageBoxButtons,
                                MessageBoxIcon) override {
        ++shown;
        return MessageBoxResult::Ok;
    }
};

class NoFiles final : public FileApi {
public:
    bool FileExists(const std::string&) override { return false; }
    bool WritePrivateProfileString(const std::string&, const std::string&, const std::string&,
                                   const std::string&) override {
        return false;
    }
};

// Aborting makes a broken rule a crash, which the fuzzer records along with the input.
void Require(bool condition) {
    if (!condition)
        std::abort();
}

const char* const kKey = "SOFTWARE\\Fuzz";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    // Built once and kept for the whole process: stored values and the dialog count carry over
    // from one input to the next.
    static SqliteRegistry store({"", nullptr});
    static SilentDialogs dialogs;
    static NoFiles files;
    static RegistryAccess access(store, dialogs, files, "Quenvary");

    if (size == 0)
        return 0;
    const std::uint8_t selector = bytes[0];
    // The remainder picks the case, the quotient the other kind. Selector 2 gives kind 0; selector
    // 5 gives 1, which is REG_SZ and already has its own case, so REG_BINARY takes its place.
    const std::uint32_t other = selector / 3;
    const std::uint32_t type = selector % 3 == 0                         ? REG_SZ
                               : selector % 3 == 1                       ? REG_DWORD
                               : (other == REG_SZ || other == REG_DWORD) ? REG_BINARY
                                                                         : other;
    const std::vector<std::uint8_t> data(bytes + 1, bytes + size);

    HKEY key = 0;
    Require(store.RegCreateKeyEx(HKEY_LOCAL_MACHINE, kKey, REG_OPTION_NON_VOLATILE, KEY_WRITE, key) ==
            ERROR_SUCCESS);
    Require(store.RegSetValueEx(key, "v", type, data) == ERROR_SUCCESS);
    store.RegCloseKey(key);

    std::string text = "unchanged";
    const bool read = access.ReadRegString(HKEY_LOCAL_MACHINE, kKey, "v", text);
    // Exactly 1024 bytes still read; one more fails and clears the text.
    if (data.size() > 1024) {
        Require(!read && text.empty());
    } else {
        Require(read);
        // Only one trailing zero is dropped: "ab" with two zeros after it keeps one of them.
        std::vector<std::uint8_t> kept = data;
        if (!kept.empty() && kept.back() == 0)
            kept.pop_back();
        if (type == REG_SZ) {
            Require(text == std::string(kept.begin(), kept.end()));
        } else if (type == REG_DWORD) {
            std::uint32_t number = 0;
            // Little-endian, from at most the first four bytes, highest first: 10 27 gives 0x2710,
            // so "10000". Empty data gives "0".
            for (std::size_t i = kept.size() < 4 ? kept.size() : 4; i > 0; --i)
                number = (number << 8) | kept[i - 1];
            Require(text == std::to_string(number));
        } else {
            // Another kind reads as success but leaves the caller's text alone, which the starting
            // value makes visible.
            Require(text == "unchanged");
        }
    }

    // The same bytes as a full key path.
    const std::string original(data.begin(), data.end());
    std::string path = original;
    // A nonzero start shows that a refusal really sets the root to 0.
    HKEY root = 12345;
    // Taken after the read above, so that only SplitRegPath's own boxes count.
    const int shownBefore = dialogs.shown;
    access.SplitRegPath(path, root);
    // The prefix test comes first because back() must not be called on an empty string.
    const bool wellFormed = original.rfind("HKEY_", 0) == 0 && original.back() != '\\';
    Require((dialogs.shown != shownBefore) == !wellFormed);
    if (!wellFormed) {
        Require(root == 0 && path == original);
    } else {
        const std::size_t slash = original.find('\\');
        // An unknown root name still counts as well formed: "HKEY_FOO\a\b" shows no box and leaves
        // "a\b". Without a backslash the whole text is the root name and the path becomes empty.
        Require(root == RegistryAccess::RootKeyFromName(original.substr(0, slash)));
        Require(path == (slash == std::string::npos ? std::string() : original.substr(slash + 1)));
    }
    // Writes only into keys that already exist; never crashes on any path.
    access.WriteRegDword(original, "fuzz", 7);
    return 0;
}
