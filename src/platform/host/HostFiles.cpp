// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/host/HostFiles.h"

#include "platform/host/PrivateFiles.h"
#include "support/IniFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace quenvary::platform::host {

namespace {

// A regular file only (a FIFO or device would block or never end), read to its end.
std::optional<std::string> ReadWholeRegularFile(const std::string& path, std::size_t maxBytes) {
    // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused below.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    // The type and size are asked of the open descriptor and not of the path, so the file that was
    // checked is the one that is read, even if the name is given to another file meanwhile.
    struct stat st {};
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    // Turns away a file already too large before any of it is read.
    if (static_cast<std::uint64_t>(st.st_size) > maxBytes)
        return std::nullopt;
    // One byte more than allowed tells a file that grew while being read.
    const std::size_t limit = maxBytes == SIZE_MAX ? maxBytes : maxBytes + 1;
    // With maxBytes at 100 up to 101 bytes are asked for, and getting 101 means the file outgrew
    // the limit. At SIZE_MAX adding one would wrap to 0, so the limit stays as it is.
    auto content = ReadUpTo(fd.get(), limit);
    if (!content || content->size() > maxBytes)
        return std::nullopt;
    return content;
}

} // namespace

// The index and the message that lets it go; only a step on kPackageIndexKey touches the index.
struct HostFiles::Packages {
    explicit Packages(PackageIndex index) : index(std::move(index)) {}
    PackageIndex index;
    // Atomic because ForgetPackageIndex sets it from the caller's thread without holding the step
    // that guards the index.
    std::atomic<bool> letGo{false};

    // To be called only while holding the step on kPackageIndexKey. The exchange reads and clears
    // the request at once, so a request that comes in just afterwards stays set for the next call.
    void LetGoIfAsked() {
        if (letGo.exchange(false))
            index.Forget();
    }
};

HostFiles::HostFiles(std::shared_ptr<StuckMounts> mounts)
    : mounts_(std::move(mounts)), packages_(std::make_shared<Packages>(PackageIndex())) {}

HostFiles::HostFiles(PackageIndex::Places packages, std::shared_ptr<StuckMounts> mounts)
    : mounts_(std::move(mounts)), packages_(std::make_shared<Packages>(PackageIndex(std::move(packages)))) {}

// lstat looks at the entry itself, so a link counts as a file even when it points to a folder or
// to nothing.
bool HostFiles::FileExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool HostFiles::WritePrivateProfileString(const std::string& section, const std::string& key,
                                          const std::string& value, const std::string& file) {
    std::string why;
    // The target is looked up once and serves both the reading and the replacing, so both work on
    // the same folder and name.
    const auto target = FindNamedFile(file, why);
    if (!target)
        return false;
    std::string content;
    // A file that does not exist yet starts as empty text and gets its first entry below.
    if (target->existing) {
        // Opened relative to the folder's descriptor, so a folder renamed meanwhile does not lead
        // elsewhere. O_NOFOLLOW makes the open fail on a link.
        UniqueFd fd(::openat(target->place.folder.fd.get(), target->place.name.c_str(),
                             O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        auto text = fd.valid() ? ReadUpTo(fd.get(), std::size_t{64} << 20) : std::nullopt;
        // Stopping here matters: going on with empty text would replace the file by one that holds
        // only the new entry.
        if (!text)
            return false;
        content = std::move(*text);
    }
    std::string updated;
    // Input that SetIniEntry rejects is reported as a failed write, before anything on disk has
    // changed.
    try {
        updated = support::SetIniEntry(content, section, key, value, "\n");
    } catch (const std::invalid_argument&) {
        return false;
    }
    return ReplaceNamedFile(*target, updated, why);
}

std::optional<std::string> HostFiles::ReadFileBytes(const std::string& path, std::size_t maxBytes) {
    if (path.empty())
        return std::nullopt;
    // Two optionals are folded into one: the outer is empty when no answer came in time, the inner
    // when the file could not be read. The lambda holds its own copy of the path, as the work may
    // still be running after this call has returned.
    return RunBounded<std::optional<std::string>>(mounts_, path, limit_, [path, maxBytes] {
               return ReadWholeRegularFile(path, maxBytes);
           }).value_or(std::nullopt);
}

std::optional<std::string> HostFiles::ReadFileRange(const std::string& path, std::uint64_t offset,
                                                    std::size_t length) {
    if (path.empty())
        return std::nullopt;
    return RunBounded<std::optional<std::string>>(mounts_, path, limit_, [path, offset, length] {
               return ReadRegularFileRange(path, offset, length);
           }).value_or(std::nullopt);
}

bool HostFiles::Answers(const std::string& path) {
    return mounts_->Answers(path);
}

void HostFiles::ForgetPackageIndex() {
    // Set before the thread is started, so that the request stands even if no thread can be had or
    // the step is not obtained.
    packages_->letGo.store(true);
    // When no lookup runs, a thread of the file work lets the index go: the caller is the
    // window's thread, which never waits for a lookup.
    try {
        // Captures the shared pointers and the limit by value and not this object, which may be
        // gone before the thread is done.
        mounts_->Start([packages = packages_, mounts = mounts_, limit = limit_] {
            // When the step is not obtained in time the flag is still set, and the next lookup
            // acts on it.
            if (!mounts->BeginStep(kPackageIndexKey, StuckMounts::Clock::now() + limit))
                return;
            packages->LetGoIfAsked();
            // Pairs with the BeginStep above; without it the key would stay taken and later
            // lookups could not begin.
            mounts->EndStep(kPackageIndexKey, false);
        });
    } catch (const std::system_error&) {
        // No thread to be had: the next lookup lets it go.
    }
}


std::optional<std::uint64_t> HostFiles::GetFileSize(const std::string& path) {
    if (path.empty())
        return std::nullopt;
    return RunBounded<std::optional<std::uint64_t>>(mounts_, path, limit_, [path]() -> std::optional<std::uint64_t> {
               struct stat st {};
               // stat follows links, so a link gives the size of the file it leads to. A negative
               // size is refused because the cast below would make it a huge number.
               if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0)
                   return std::nullopt;
               return static_cast<std::uint64_t>(st.st_size);
           }).value_or(std::nullopt);
}

FileApi::FileHead HostFiles::ReadFileHead(const std::string& path, std::size_t length) {
    if (path.empty())
        return {};
    return RunBounded<FileHead>(mounts_, path, limit_, [path, length] {
               FileHead head;
               // Bytes and size come from one call on the file, so the caller need not ask for the
               // size separately.
               head.bytes = ReadRegularFileRange(path, 0, length, &head.size);
               // A file this user may not open still tells its size, as GetFileSize does.
               struct stat st {};
               // Only tried when the read gave no size. The head then has a size but no bytes,
               // which tells an unreadable file from a missing one.
               if (!head.size && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0)
                   head.size = static_cast<std::uint64_t>(st.st_size);
               return head;
           }).value_or(FileHead{});
}

std::string HostFiles::ReadProblem(const std::string& path) {
    // There is nothing to open, so an empty path gets the words for a missing file without a
    // bounded call.
    if (path.empty())
        return std::strerror(ENOENT);
    return RunBounded<std::string>(mounts_, path, limit_,
                                   [path] {
                                       // Non-blocking: a pipe's open must not wait for a writer.
                                       UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
                                       // errno is turned into text at once, before another call
                                       // can overwrite it.
                                       if (!fd.valid())
                                           return std::string(std::strerror(errno));
                                       struct stat st {};
                                       if (::fstat(fd.get(), &st) != 0)
                                           return std::string(std::strerror(errno));
                                       // A folder can be opened for reading without an error, so
                                       // it has to be told by its type.
                                       if (S_ISDIR(st.st_mode))
                                           return std::string("is a folder");
                                       if (!S_ISREG(st.st_mode))
                                           return std::string("is not a regular file");
                                       // An empty text means that no problem was found.
                                       return std::string();
                                   })
        .value_or("no answer: the file's mount does not answer");
}

std::optional<InstalledPackage> HostFiles::FindInstalledPackage(const std::string& path) {
    // Package lookups take absolute paths only.
    if (path.empty() || path.front() != '/')
        return std::nullopt;
    // Only the other spelling touches the file's own mount; the database lies elsewhere.
    const auto real = RunBounded<std::optional<std::string>>(mounts_, path, limit_, [path] { return RealPath(path); });
    // Tests only whether an answer came. If the path has no other spelling, the inner optional is
    // empty and is handed to Find as it is.
    if (!real)
        return std::nullopt;
    // Bounded on the index's key and not on the path, so lookups for files on different mounts
    // still take turns with the one index.
    return RunBoundedOn<std::optional<InstalledPackage>>(mounts_, kPackageIndexKey, limit_,
                                                         [packages = packages_, path, real = *real] {
                                                             // Asked on both sides of the lookup: before, so that
                                                             // an index already given up is not used for this
                                                             // answer; after, so that a request made while Find
                                                             // was running is carried out now and does not wait
                                                             // for the next lookup.
                                                             packages->LetGoIfAsked();
                                                             auto found = packages->index.Find(path, real);
                                                             packages->LetGoIfAsked();
                                                             return found;
                                                         })
        .value_or(std::nullopt);
}

// The reason for a failure is dropped, as the interface reports only success or failure.
bool HostFiles::WriteWholeFile(const std::string& file, const std::string& content) {
    std::string why;
    return ReplaceNamedFile(file, content, why);
}

} // namespace quenvary::platform::host
