// SPDX-License-Identifier: GPL-3.0-or-later
// Writes a stream of values into an on-disk registry store and reports each acknowledged
// write on standard output, one sequence number a line, so a test can kill it at any moment
// and know what the store promised to keep.
//
//   registry_writer <folder> <name prefix> <count, 0 = until killed>
#include "platform/store/SqliteRegistry.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

using namespace quenvary::platform;

namespace {
// A write refused as busy is tried again for this long before the writer gives up.
constexpr auto kBusyGiveUp = std::chrono::seconds(30);
} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: registry_writer <folder> <prefix> <count>\n");
        return 2;
    }
    const std::string prefix = argv[2];
    const long count = std::strtol(argv[3], nullptr, 10);
    SqliteRegistry store({argv[1], nullptr});
    HKEY key = 0;
    long rc = ERROR_BUSY;
    // The other writer may hold the store while this one starts.
    for (const auto giveUp = std::chrono::steady_clock::now() + kBusyGiveUp;
         rc == ERROR_BUSY && std::chrono::steady_clock::now() < giveUp;)
        rc = store.RegCreateKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Quenvary Test", REG_OPTION_NON_VOLATILE,
                                  KEY_WRITE, key);
    if (rc != ERROR_SUCCESS) {
        std::fprintf(stderr, "create key: %ld\n", rc);
        return 1;
    }
    for (long i = 0; count == 0 || i < count; ++i) {
        const std::string text = "value " + std::to_string(i) + " of " + prefix;
        // A store kept busy by another writer past the store's short wait refuses the write,
        // unacknowledged; a caller may try it again, as this one does. Two writers streaming at
        // full speed on a loaded machine often keep each other waiting that long: SQLite's lock
        // is not fair.
        const auto giveUp = std::chrono::steady_clock::now() + kBusyGiveUp;
        do {
            rc = store.RegSetValueEx(key, prefix + std::to_string(i), REG_SZ,
                                     std::vector<std::uint8_t>(text.begin(), text.end()));
            if (rc == ERROR_BUSY)
                std::fprintf(stderr, "write %ld: busy, tried again\n", i);
        } while (rc == ERROR_BUSY && std::chrono::steady_clock::now() < giveUp);
        if (rc != ERROR_SUCCESS) {
            std::fprintf(stderr, "write %ld: %ld\n", i, rc);
            return 1;
        }
        // Unbuffered: the line reaches the test as soon as the write is acknowledged.
        const std::string line = std::to_string(i) + "\n";
        if (::write(STDOUT_FILENO, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
            return 1;
    }
    store.RegCloseKey(key);
    return 0;
}
