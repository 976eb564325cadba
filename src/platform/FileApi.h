// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace quenvary::platform {

// What the system's package database says of the package that installed a file.
struct InstalledPackage {
    std::string name;       // without an architecture qualifier
    std::string version;    // as the database writes it, epoch included
    std::string maintainer; // the maintainer's name, without the address
    std::string summary;    // the short description
    std::string copyright;  // the first line of the package's copyright statement; empty when none
};

class FileApi {
public:
    virtual ~FileApi() = default;
    // A directory listing of the path finds an entry.
    virtual bool FileExists(const std::string& path) = 0;
    // Sets key=value in the INI file's section, creating the file, section or key as needed.
    virtual bool WritePrivateProfileString(const std::string& section, const std::string& key,
                                           const std::string& value, const std::string& file) = 0;
    // Creates the file or replaces its whole content. The old content gives way only once the
    // new one is completely written; on false nothing has changed.
    virtual bool WriteWholeFile(const std::string& /*path*/, const std::string& /*content*/) { return false; }
    // The whole content of a file, byte for byte. Nothing when it cannot be read, is not a
    // file, or is larger than maxBytes (a cut copy would pass for a whole one). A machine
    // without files (a test double) has nothing to read.
    virtual std::optional<std::string> ReadFileBytes(const std::string& /*path*/, std::size_t /*maxBytes*/) {
        return std::nullopt;
    }
    // Bytes of a file from offset on: at most length of them, fewer where the file ends first
    // (an offset at or past its end gives none). Nothing when it cannot be read or is not a
    // file. Reads what is asked, never the whole file.
    virtual std::optional<std::string> ReadFileRange(const std::string& /*path*/, std::uint64_t /*offset*/,
                                                     std::size_t /*length*/) {
        return std::nullopt;
    }
    // A file's size (as GetFileSize gives it) and, where it has one, its first bytes (as
    // ReadFileRange(path, 0, length) gives them). A machine whose file calls each cost a trip to
    // another thread answers both at once.
    struct FileHead {
        std::optional<std::uint64_t> size;
        std::optional<std::string> bytes;
    };
    virtual FileHead ReadFileHead(const std::string& path, std::size_t length) {
        FileHead head;
        head.size = GetFileSize(path);
        if (head.size) // never asked past the end the size tells
            head.bytes = ReadFileRange(path, 0, static_cast<std::size_t>(std::min<std::uint64_t>(length, *head.size)));
        return head;
    }
    // Why the file cannot be read, in a few words ("No such file or directory", "is a folder");
    // empty when it can be read.
    virtual std::string ReadProblem(const std::string& path) {
        return GetFileSize(path) ? std::string() : std::string("cannot be read");
    }
    // GetFileSize: the size in bytes of a file (a link counts as the file it leads to).
    // Nothing when there is no such file, it is not a regular file, or it cannot be opened.
    virtual std::optional<std::uint64_t> GetFileSize(const std::string& /*path*/) { return std::nullopt; }
    // The package that installed the file, for a file that carries no version data of its own.
    // Nothing when no package owns it, or the machine keeps no package database (Windows).
    virtual std::optional<InstalledPackage> FindInstalledPackage(const std::string& /*path*/) {
        return std::nullopt;
    }
    // Lets go of what FindInstalledPackage keeps to answer quickly; the next call builds it
    // again. For when no page of the window asks for a while.
    virtual void ForgetPackageIndex() {}

    // True on a machine where a file call can sleep without end (a mount whose server stopped
    // answering): its files are then read away from the window's thread. The simulated
    // machine's files always answer at once.
    virtual bool FilesMayBlock() const { return false; }
    // False while the file's mount has a call that has not answered within its limit: asking
    // again would fail the same way, and its details say that the file could not be read.
    virtual bool Answers(const std::string& /*path*/) { return true; }
};

} // namespace quenvary::platform
