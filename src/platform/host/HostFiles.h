// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/FileApi.h"
#include "platform/host/BoundedCall.h"
#include "platform/host/PackageIndex.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

namespace quenvary::platform::host {

// The calls that touch a file which may lie on a mount that stopped answering (sizes, reads,
// package lookups) wait at most kFileAnswerLimit, through RunBounded; later calls on that mount
// fail at once until it answers again. The calls may come from several threads.
class HostFiles final : public FileApi {
public:
    explicit HostFiles(std::shared_ptr<StuckMounts> mounts = std::make_shared<StuckMounts>());
    // Another package database (tests).
    explicit HostFiles(PackageIndex::Places packages,
                       std::shared_ptr<StuckMounts> mounts = std::make_shared<StuckMounts>());

    // An entry that is not a folder: a file listing shows files, not folders.
    bool FileExists(const std::string& path) override;
    // The new text is written to a file beside the old one and renamed over it, so a failed
    // write leaves the old file as it was. A link in the file's place is refused, not followed.
    bool WritePrivateProfileString(const std::string& section, const std::string& key,
                                   const std::string& value, const std::string& file) override;
    // A regular file only (a FIFO or device would block or never end), read to its end.
    std::optional<std::string> ReadFileBytes(const std::string& path, std::size_t maxBytes) override;
    // By pread from the offset; a regular file only.
    std::optional<std::string> ReadFileRange(const std::string& path, std::uint64_t offset,
                                             std::size_t length) override;
    // stat through links; a regular file only.
    std::optional<std::uint64_t> GetFileSize(const std::string& path) override;
    // One bounded call for both.
    FileHead ReadFileHead(const std::string& path, std::size_t length) override;
    // The system's own words for the failed open (strerror), or what kind of file it is instead.
    std::string ReadProblem(const std::string& path) override;
    // Written beside the old file, flushed to disk and renamed over it (see ReplaceNamedFile): a
    // link in its place is refused, not followed. False, with the old file untouched, on any
    // failure.
    bool WriteWholeFile(const std::string& path, const std::string& content) override;
    // dpkg's database, through an index built on the first call, or taken from the user's cache
    // file, and kept until the database changes (see PackageIndex). The lookup is bounded as a
    // whole: a cold index reads every file list and reads and writes the cache file, which may lie
    // on a mount that stopped answering.
    std::optional<InstalledPackage> FindInstalledPackage(const std::string& path) override;
    // Asks for the index to be let go and returns at once: a lookup running now lets it go when
    // it ends, and one may be asleep on a mount with the index in hand.
    void ForgetPackageIndex() override;
    bool FilesMayBlock() const override { return true; }
    bool Answers(const std::string& path) override;

    // How long one call may take; tests shorten it.
    void SetAnswerLimit(std::chrono::milliseconds limit) { limit_ = limit; }

    // What package lookups step on (see StuckMounts): one lookup at a time uses the index.
    static constexpr const char* kPackageIndexKey = "package index";

private:
    struct Packages;
    std::shared_ptr<StuckMounts> mounts_;
    std::chrono::milliseconds limit_ = kFileAnswerLimit;
    // Owned with the lookups, which may outlive this object asleep on a mount.
    std::shared_ptr<Packages> packages_;
};
} // namespace quenvary::platform::host
