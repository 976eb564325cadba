// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The package index kept on disk between runs, so a short-lived program (quenvaryctl, the window
// at start) finds a file's package without reading every file list of the database. The bytes
// come from a file any process of the user may have written, so the reader trusts nothing: every
// count and offset is checked against the bytes there are, the body against its checksum, and the
// list names, which become file names under info/, against what a list's name may be.
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace quenvary::platform::host {

// What tells a changed database: a file's or folder's identity, size and modification time.
struct DatabaseStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    bool operator==(const DatabaseStamp& o) const {
        return device == o.device && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec &&
               modified.tv_nsec == o.modified.tv_nsec;
    }
};
// The status file's stamp, then the info folder's.
using DatabaseStamps = std::pair<DatabaseStamp, DatabaseStamp>;

// The index as it is kept: every line's key, list after list, where each list's keys start, and
// the lists' names without ".list".
struct PackageIndexImage {
    DatabaseStamps stamps;
    std::string admin; // the database folder the index was built from
    std::vector<std::string> lists;
    std::vector<std::uint32_t> listStarts;
    std::vector<std::uint32_t> entries;
};

// The cache file's bytes for an index; the reader gives the same index back.
std::string EncodePackageIndex(const PackageIndexImage& image);
// The index the bytes hold, or nothing when they are not a whole, sound cache of this program's
// format made for the database at admin as stamped: foreign, truncated, damaged or stale bytes.
std::optional<PackageIndexImage> DecodePackageIndex(std::string_view bytes, const DatabaseStamps& stamps,
                                                    std::string_view admin);
// The same for the first size bytes of words, as read from the file: the index keeps its keys in
// that memory, so a cache is read into memory once and copied nowhere.
std::optional<PackageIndexImage> DecodePackageIndex(std::vector<std::uint32_t> words, std::size_t size,
                                                    const DatabaseStamps& stamps, std::string_view admin);
// Sets the checksum of bytes that carry a whole header to their body's: for caches made up by
// hand, so that a test or the fuzzer reaches the checks behind the checksum.
void SealPackageIndex(std::string& bytes);

// Whether a name read back may be taken as a list's name: a file name under info/ once ".list" is
// added, so not empty, no '/', no NUL, not "." or "..", within the file-name limit.
bool IsListName(std::string_view name);

// A cache is at most this large: some 60 million listed files.
inline constexpr std::size_t kMaxPackageCacheBytes = std::size_t{256} << 20;

} // namespace quenvary::platform::host
