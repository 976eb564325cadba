// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/host/PackageIndexCache.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace quenvary::platform::host {

namespace {

// The header: magic, format, byte order, the two stamps, the body's length and checksum. Numbers
// are in the machine's own order; a cache carried to a machine of the other order fails the mark.
constexpr std::string_view kMagic{"QVPKIDX\n", 8};
constexpr std::uint32_t kFormat = 1;
constexpr std::uint32_t kByteOrder = 0x01020304;
constexpr std::size_t kStampWords = 5;
constexpr std::size_t kLengthAt = kMagic.size() + 4 + 4 + 2 * kStampWords * 8;
constexpr std::size_t kChecksumAt = kLengthAt + 8;
constexpr std::size_t kHeaderBytes = kChecksumAt + 8;
// The body: the counts of keys and lists and the folder's length, the keys, the lists' starts, the
// folder, the lists' names. The keys come first, on a 4-byte boundary of the file, so a reader can
// keep them in the very memory it read them into: a machine lists some hundred thousand files.
constexpr std::size_t kCountBytes = 3 * 4;
constexpr std::size_t kKeysAt = kHeaderBytes + kCountBytes;
static_assert(kKeysAt % 4 == 0);
// A list's name is a file name once ".list" is added.
constexpr std::size_t kMaxListName = NAME_MAX - 5;
constexpr std::size_t kMaxAdminPath = PATH_MAX;

// Eight bytes at a time, each step a bijection of the state, so a single changed word always
// changes the sum; not a defence against a forger, which the checks behind it are.
std::uint64_t Checksum(std::string_view body) {
    std::uint64_t sum = 0xcbf29ce484222325u ^ body.size();
    std::size_t at = 0;
    for (; at + 8 <= body.size(); at += 8) {
        std::uint64_t word;
        std::memcpy(&word, body.data() + at, 8);
        sum = (sum ^ word) * 0x100000001b3u;
        sum ^= sum >> 29;
    }
    std::uint64_t tail = 0;
    if (at < body.size())
        std::memcpy(&tail, body.data() + at, body.size() - at);
    sum = (sum ^ tail) * 0x100000001b3u;
    return sum ^ (sum >> 32);
}

template <class T> void Put(std::string& out, T value) {
    char bytes[sizeof value];
    std::memcpy(bytes, &value, sizeof value);
    out.append(bytes, sizeof value);
}

void PutStamp(std::string& out, const DatabaseStamp& s) {
    Put<std::uint64_t>(out, static_cast<std::uint64_t>(s.device));
    Put<std::uint64_t>(out, static_cast<std::uint64_t>(s.inode));
    Put<std::int64_t>(out, static_cast<std::int64_t>(s.size));
    Put<std::int64_t>(out, static_cast<std::int64_t>(s.modified.tv_sec));
    Put<std::int64_t>(out, static_cast<std::int64_t>(s.modified.tv_nsec));
}

// Takes bytes from the front; once a take overruns, every later take fails too.
class Reader {
public:
    explicit Reader(std::string_view bytes) : rest_(bytes) {}
    template <class T> T Take() {
        T value{};
        if (!ok_ || rest_.size() < sizeof value) {
            ok_ = false;
            return value;
        }
        std::memcpy(&value, rest_.data(), sizeof value);
        rest_.remove_prefix(sizeof value);
        return value;
    }
    std::string_view Bytes(std::size_t count) {
        if (!ok_ || rest_.size() < count) {
            ok_ = false;
            return {};
        }
        const std::string_view taken = rest_.substr(0, count);
        rest_.remove_prefix(count);
        return taken;
    }
    // Whether count items of at least itemBytes each can still follow: checked before room is
    // made for them, so a made-up count cannot ask for more memory than the file has bytes.
    bool Fits(std::uint64_t count, std::size_t itemBytes) {
        ok_ = ok_ && count <= rest_.size() / itemBytes;
        return ok_;
    }
    bool ok() const { return ok_; }
    bool done() const { return ok_ && rest_.empty(); }

private:
    std::string_view rest_;
    bool ok_ = true;
};

DatabaseStamp TakeStamp(Reader& in) {
    DatabaseStamp s;
    s.device = static_cast<dev_t>(in.Take<std::uint64_t>());
    s.inode = static_cast<ino_t>(in.Take<std::uint64_t>());
    s.size = static_cast<off_t>(in.Take<std::int64_t>());
    s.modified.tv_sec = static_cast<time_t>(in.Take<std::int64_t>());
    s.modified.tv_nsec = static_cast<long>(in.Take<std::int64_t>());
    return s;
}

// Where each list's keys start: from the first key, never back, never past the last.
bool SoundStarts(const std::vector<std::uint32_t>& starts, std::size_t entries) {
    if (starts.empty())
        return entries == 0;
    return starts.front() == 0 && std::is_sorted(starts.begin(), starts.end()) && starts.back() <= entries;
}

} // namespace

bool IsListName(std::string_view name) {
    return !name.empty() && name.size() <= kMaxListName && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

std::string EncodePackageIndex(const PackageIndexImage& image) {
    std::string body;
    body.reserve(kCountBytes + image.entries.size() * 4 + image.listStarts.size() * 4 + image.admin.size() +
                 image.lists.size() * 32);
    Put<std::uint32_t>(body, static_cast<std::uint32_t>(image.entries.size()));
    Put<std::uint32_t>(body, static_cast<std::uint32_t>(image.lists.size()));
    Put<std::uint32_t>(body, static_cast<std::uint32_t>(image.admin.size()));
    if (!image.entries.empty())
        body.append(reinterpret_cast<const char*>(image.entries.data()), image.entries.size() * 4);
    for (const std::uint32_t start : image.listStarts)
        Put(body, start);
    body += image.admin;
    for (const std::string& name : image.lists) {
        Put<std::uint32_t>(body, static_cast<std::uint32_t>(name.size()));
        body += name;
    }

    std::string out;
    out.reserve(kHeaderBytes + body.size());
    out += kMagic;
    Put(out, kFormat);
    Put(out, kByteOrder);
    PutStamp(out, image.stamps.first);
    PutStamp(out, image.stamps.second);
    Put<std::uint64_t>(out, body.size());
    Put<std::uint64_t>(out, Checksum(body));
    return out + body;
}

void SealPackageIndex(std::string& bytes) {
    if (bytes.size() < kHeaderBytes)
        return;
    const std::uint64_t sum = Checksum(std::string_view(bytes).substr(kHeaderBytes));
    std::memcpy(bytes.data() + kChecksumAt, &sum, 8);
}

std::optional<PackageIndexImage> DecodePackageIndex(std::string_view bytes, const DatabaseStamps& stamps,
                                                    std::string_view admin) {
    if (bytes.size() > kMaxPackageCacheBytes)
        return std::nullopt;
    std::vector<std::uint32_t> words((bytes.size() + 3) / 4);
    if (!bytes.empty())
        std::memcpy(words.data(), bytes.data(), bytes.size());
    return DecodePackageIndex(std::move(words), bytes.size(), stamps, admin);
}

std::optional<PackageIndexImage> DecodePackageIndex(std::vector<std::uint32_t> words, std::size_t size,
                                                    const DatabaseStamps& stamps, std::string_view admin) {
    if (size < kHeaderBytes + kCountBytes || size > kMaxPackageCacheBytes || size > words.size() * 4)
        return std::nullopt;
    const std::string_view bytes(reinterpret_cast<const char*>(words.data()), size);
    Reader head(bytes.substr(0, kHeaderBytes));
    if (head.Bytes(kMagic.size()) != kMagic || head.Take<std::uint32_t>() != kFormat ||
        head.Take<std::uint32_t>() != kByteOrder)
        return std::nullopt;
    PackageIndexImage image;
    image.stamps.first = TakeStamp(head);
    image.stamps.second = TakeStamp(head);
    const std::string_view body = bytes.substr(kHeaderBytes);
    if (!(image.stamps == stamps) || head.Take<std::uint64_t>() != body.size() ||
        head.Take<std::uint64_t>() != Checksum(body))
        return std::nullopt;

    Reader in(body);
    const std::uint32_t entries = in.Take<std::uint32_t>();
    const std::uint32_t lists = in.Take<std::uint32_t>();
    const std::uint32_t adminBytes = in.Take<std::uint32_t>();
    if (!in.Fits(entries, 4))
        return std::nullopt;
    in.Bytes(std::size_t{entries} * 4); // the keys stay where they were read, taken over below
    // Each list takes at least its start, its name's length and one byte of name.
    if (!in.Fits(lists, 4 + 4 + 1))
        return std::nullopt;
    image.listStarts.reserve(lists);
    for (std::uint32_t i = 0; i < lists; ++i)
        image.listStarts.push_back(in.Take<std::uint32_t>());
    if (!in.ok() || !SoundStarts(image.listStarts, entries))
        return std::nullopt;
    if (adminBytes > kMaxAdminPath || in.Bytes(adminBytes) != admin)
        return std::nullopt;
    image.admin = std::string(admin);
    image.lists.reserve(lists);
    for (std::uint32_t i = 0; i < lists; ++i) {
        const std::string_view name = in.Bytes(in.Take<std::uint32_t>());
        // In the order the builder sorts them, so no list comes twice.
        if (!in.ok() || !IsListName(name) || (!image.lists.empty() && !(image.lists.back() < name)))
            return std::nullopt;
        image.lists.emplace_back(name);
    }
    if (!in.done())
        return std::nullopt;
    // The keys become the index where they lie: moved to the front, no new memory touched.
    words.erase(words.begin(), words.begin() + kKeysAt / 4);
    words.resize(entries);
    image.entries = std::move(words);
    return image;
}

} // namespace quenvary::platform::host
