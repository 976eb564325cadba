// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Small, bounded reads of system files by descriptor, so /proc files of a process are read
// through the process's own /proc folder.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace quenvary::platform::host {

// Closes a descriptor when it goes out of scope.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd();
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_ = -1;
};

// The file's content up to maxBytes (a /proc file reports size 0, so it is read to its end).
// dirFd may be AT_FDCWD. Nothing when it cannot be opened or read.
// Reads an open descriptor to its end, or to maxBytes; nothing on a read error.
std::optional<std::string> ReadUpTo(int fd, std::size_t maxBytes);
std::optional<std::string> ReadFileAt(int dirFd, const char* name, std::size_t maxBytes = 1 << 20);
std::optional<std::string> ReadFile(const std::string& path, std::size_t maxBytes = 1 << 20);

// Bytes of a regular file from offset on, at most length, fewer at its end (as stat reports it
// when opened). Nothing for what is not a regular file (a FIFO is never waited on) or cannot be
// read.
// size, when given, gets the file's size as the open file tells it.
std::optional<std::string> ReadRegularFileRange(const std::string& path, std::uint64_t offset,
                                                std::size_t length,
                                                std::optional<std::uint64_t>* size = nullptr);

// The target of a symbolic link, whatever its length up to the system's limit.
std::optional<std::string> ReadLinkAt(int dirFd, const char* name);

// The path with every link and "." or ".." resolved, as realpath(3) gives it; nothing when a
// part of it does not exist or cannot be read.
std::optional<std::string> RealPath(const std::string& path);

// The same reads into a buffer the caller keeps, so reading many small files neither
// allocates nor clears memory once the buffer has grown. The result points into the buffer
// and holds until its next use; nothing when the file cannot be opened or read.
std::optional<std::string_view> ReadFileInto(int dirFd, const char* name, std::size_t maxBytes,
                                             std::string& buffer);
// ReadFileInto for a file the kernel writes whole at every read from its start, as a process's
// status and stat: a read that gives less than it asked for has given all the rest, so no
// further read is spent finding the end. Never for other files: a pipe, a network file or a
// /proc file of many records (maps, mounts) may give less before their end.
std::optional<std::string_view> ReadOnePieceFileInto(int dirFd, const char* name, std::size_t maxBytes,
                                                     std::string& buffer);
std::optional<std::string_view> ReadLinkInto(int dirFd, const char* name, std::string& buffer);

// A file the kernel writes whole at every read from its start (/proc/meminfo, /proc/stat, a
// process's status, a small /sys file), kept open and read again from its start with pread: one
// call a reading where opening it anew took three or four. A descriptor that stops answering is
// opened anew once. Not for files whose content another open would change (a process's folder
// that a new process may take).
class KeptFile {
public:
    KeptFile(std::string path, std::size_t maxBytes) : path_(std::move(path)), maxBytes_(maxBytes) {}
    // The content; it points into the kept buffer and holds until the next Read. Nothing when the
    // file cannot be opened or read.
    std::optional<std::string_view> Read();

private:
    std::string path_;
    std::size_t maxBytes_;
    UniqueFd fd_;
    std::string buffer_;
};

} // namespace quenvary::platform::host
