#include "platform/host/FdFiles.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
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

std::optional<std::string> ReadUpTo(int fd, std::size_t maxBytes) {
    std::string content;
    char buffer[8192];
    while (content.size() < maxBytes) {
        const std::size_t want = std::min(sizeof buffer, maxBytes - content.size());
        const ssize_t got = ::read(fd, buffer, want);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        if (got == 0)
            break;
        content.append(buffer, static_cast<std::size_t>(got));
    }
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

bool ReadFileInto(int dirFd, const char* name, std::size_t maxBytes, std::string& content) {
    content.clear();
    UniqueFd fd(::openat(dirFd, name, O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!fd.valid())
        return false;
    // The buffer is used at its whole capacity; its size marks what the reads filled.
    std::size_t used = 0;
    content.resize(std::min(maxBytes, std::max<std::size_t>(content.capacity(), 4096)));
    for (;;) {
        if (used == content.size()) {
            if (used >= maxBytes)
                break;
            content.resize(std::min(maxBytes, used * 2));
        }
        const ssize_t got = ::read(fd.get(), content.data() + used, content.size() - used);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            content.clear();
            return false;
        }
        if (got == 0)
            break;
        used += static_cast<std::size_t>(got);
    }
    content.resize(used);
    return true;
}

bool ReadLinkInto(int dirFd, const char* name, std::string& target) {
    target.resize(std::max<std::size_t>(target.capacity(), PATH_MAX));
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t got = ::readlinkat(dirFd, name, target.data(), target.size());
        if (got < 0)
            break;
        if (static_cast<std::size_t>(got) < target.size()) {
            target.resize(static_cast<std::size_t>(got));
            return true;
        }
        target.resize(target.size() * 4); // cut: grow past it, as ReadLinkAt does
    }
    target.clear();
    return false;
}

} // namespace quenvary::platform::host
