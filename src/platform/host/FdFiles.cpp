// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/host/FdFiles.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace quenvary::platform::host {

UniqueFd::~UniqueFd() {
    if (fd_ >= 0)
        ::close(fd_);
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = other.release();
    }
    return *this;
}

namespace {

// Reads fd to its end, or to maxBytes, into the front of buffer, which only grows; what a read
// leaves in it beyond the content is old bytes, not cleared. With shortReadEnds, a read that
// gives less than it asked for is taken as the end (see ReadOnePieceFileInto).
// With fromStart, reads by offset from the file's start whatever the descriptor's place.
std::optional<std::string_view> ReadInto(int fd, std::size_t maxBytes, std::string& buffer,
                                         bool shortReadEnds = false, bool fromStart = false) {
    if (buffer.size() < 4096)
        buffer.resize(4096);
    std::size_t used = 0;
    while (used < maxBytes) {
        if (used == buffer.size())
            buffer.resize(std::min(maxBytes, buffer.size() * 2));
        const std::size_t want = std::min(buffer.size(), maxBytes) - used;
        const ssize_t got = fromStart ? ::pread(fd, buffer.data() + used, want, static_cast<off_t>(used))
                                      : ::read(fd, buffer.data() + used, want);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        if (got == 0)
            break;
        used += static_cast<std::size_t>(got);
        if (shortReadEnds && static_cast<std::size_t>(got) < want)
            break;
    }
    return std::string_view(buffer.data(), used);
}

} // namespace

std::optional<std::string> ReadUpTo(int fd, std::size_t maxBytes) {
    std::string content;
    const auto read = ReadInto(fd, maxBytes, content);
    if (!read)
        return std::nullopt;
    content.resize(read->size());
    return content;
}

std::optional<std::string> ReadFileAt(int dirFd, const char* name, std::size_t maxBytes) {
    UniqueFd fd(::openat(dirFd, name, O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!fd.valid())
        return std::nullopt;
    return ReadUpTo(fd.get(), maxBytes);
}

std::optional<std::string> ReadFile(const std::string& path, std::size_t maxBytes) {
    return ReadFileAt(AT_FDCWD, path.c_str(), maxBytes);
}

std::optional<std::string> ReadRegularFileRange(const std::string& path, std::uint64_t offset,
                                                std::size_t length, std::optional<std::uint64_t>* sizeOut) {
    if (path.empty())
        return std::nullopt;
    // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused below.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    struct stat st {};
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0)
        return std::nullopt;
    const auto size = static_cast<std::uint64_t>(st.st_size);
    if (sizeOut)
        *sizeOut = size;
    if (offset >= size)
        return std::string();
    std::string bytes(static_cast<std::size_t>(std::min<std::uint64_t>(length, size - offset)), '\0');
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got =
            ::pread(fd.get(), bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            break; // the file became shorter
        done += static_cast<std::size_t>(got);
    }
    bytes.resize(done);
    return bytes;
}

std::optional<std::string> ReadLinkAt(int dirFd, const char* name) {
    // The kernel gives link targets of up to PATH_MAX bytes; a longer one would be cut, which
    // the loop notices by a full buffer and grows past.
    std::vector<char> buffer(PATH_MAX);
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t got = ::readlinkat(dirFd, name, buffer.data(), buffer.size());
        if (got < 0)
            return std::nullopt;
        if (static_cast<std::size_t>(got) < buffer.size())
            return std::string(buffer.data(), static_cast<std::size_t>(got));
        buffer.resize(buffer.size() * 4);
    }
    return std::nullopt;
}

std::optional<std::string_view> ReadFileInto(int dirFd, const char* name, std::size_t maxBytes,
                                             std::string& buffer) {
    UniqueFd fd(::openat(dirFd, name, O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!fd.valid())
        return std::nullopt;
    return ReadInto(fd.get(), maxBytes, buffer);
}

std::optional<std::string_view> ReadOnePieceFileInto(int dirFd, const char* name, std::size_t maxBytes,
                                                     std::string& buffer) {
    UniqueFd fd(::openat(dirFd, name, O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!fd.valid())
        return std::nullopt;
    return ReadInto(fd.get(), maxBytes, buffer, true);
}

std::optional<std::string_view> ReadLinkInto(int dirFd, const char* name, std::string& buffer) {
    if (buffer.size() < PATH_MAX)
        buffer.resize(PATH_MAX);
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t got = ::readlinkat(dirFd, name, buffer.data(), buffer.size());
        if (got < 0)
            return std::nullopt;
        if (static_cast<std::size_t>(got) < buffer.size())
            return std::string_view(buffer.data(), static_cast<std::size_t>(got));
        buffer.resize(buffer.size() * 4); // cut: grow past it, as ReadLinkAt does
    }
    return std::nullopt;
}

std::optional<std::string_view> KeptFile::Read() {
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!fd_.valid())
            fd_ = UniqueFd(::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
        if (!fd_.valid())
            return std::nullopt;
        if (const auto text = ReadInto(fd_.get(), maxBytes_, buffer_, true, true))
            return text;
        fd_ = UniqueFd();
    }
    return std::nullopt;
}

std::optional<std::string> RealPath(const std::string& path) {
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real)
        return std::nullopt;
    std::string result = real;
    std::free(real);
    return result;
}

} // namespace quenvary::platform::host
