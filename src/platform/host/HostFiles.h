// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/FileApi.h"
#include "platform/ShellApi.h"
#include "platform/host/BoundedCall.h"
#include "platform/host/PackageIndex.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace quenvary::platform::host {

// The calls that touch a file which may lie on a mount that stopped answering (sizes, reads,
// package lookups) wait at most kFileAnswerLimit, through RunBounded; later calls on that mount
// fail at once until it answers again. The calls may come from several threads.
class HostFiles final : public FileApi {
public:
    explicit HostFiles(std::shared_ptr<StuckMounts> mounts = std::make_shared<StuckMounts>())
        : mounts_(std::move(mounts)) {}
    // Another package database (tests).
    explicit HostFiles(PackageIndex::Places packages,
                       std::shared_ptr<StuckMounts> mounts = std::make_shared<StuckMounts>())
        : mounts_(std::move(mounts)), packages_(std::move(packages)) {}

    // An entry that is not a folder: a file listing shows files, not folders.
    bool FileExists(const std::string& path) override;
    // The new text is written to a file beside the old one and renamed over it, so a failed
    // write leaves the old file as it was.
    bool WritePrivateProfileString(const std::string& section, const std::string& key,
                                   const std::string& value, const std::string& file) override;
    // A regular file only (a FIFO or device would block or never end), read to its end.
    std::optional<std::string> ReadFileBytes(const std::string& path, std::size_t maxBytes) override;
    // By pread from the offset; a regular file only.
    std::optional<std::string> ReadFileRange(const std::string& path, std::uint64_t offset,
                                             std::size_t length) override;
    // stat through links; a regular file only.
    std::optional<std::uint64_t> GetFileSize(const std::string& path) override;
    // Written beside the old file, flushed to disk and renamed over it; through a link the
    // file it leads to changes. False, with the old file untouched, on any failure.
    bool WriteWholeFile(const std::string& path, const std::string& content) override;
    // dpkg's database, through an index built on the first call and kept until the database
    // changes (see PackageIndex).
    std::optional<InstalledPackage> FindInstalledPackage(const std::string& path) override;
    void ForgetPackageIndex() override;
    bool FilesMayBlock() const override { return true; }
    bool Answers(const std::string& path) override;

    // How long one call may take; tests shorten it.
    void SetAnswerLimit(std::chrono::milliseconds limit) { limit_ = limit; }

private:
    std::shared_ptr<StuckMounts> mounts_;
    std::chrono::milliseconds limit_ = kFileAnswerLimit;
    std::mutex packagesMutex_; // the index is built and searched by one caller at a time
    PackageIndex packages_;
};

// Hands documents and addresses to the desktop's opener (xdg-open) without waiting for it.
class HostShell final : public ShellApi {
public:
    // opener empty: xdg-open, else gio from the PATH. Tests name their own recorder. The file's
    // own part of an icon (its kind, a Windows program's icon resource) is read through
    // RunBounded on mounts.
    explicit HostShell(std::string opener = {}, std::shared_ptr<StuckMounts> mounts = std::make_shared<StuckMounts>())
        : opener_(std::move(opener)), mounts_(std::move(mounts)) {}

    // 42 when the opener started, 2 (file not found) for a missing local file, 31 (no
    // association) for another verb than "open" or when no opener could be started.
    int ShellExecute(const std::string& verb, const std::string& file, const std::string& parameters,
                     const std::string& directory, int showCommand) override;

    // The icon of the desktop entry whose Exec or TryExec program has the file's name, else the
    // theme's generic executable icon, else a drawn one; nothing for a file that does not exist.
    // A file's icons are found once and kept while the file stays the same (device, inode and
    // time of change): the process list asks for every row at every rebuild, and many rows
    // share one program, so the rows share its pictures too. Safe to call from several threads.
    std::optional<FileIcons> SHGetFileInfo(const std::string& path) override;

    // Program file name -> icon name or icon file, from the desktop entries of a folder.
    static std::map<std::string, std::string> ReadDesktopEntries(const std::string& folder);

    static constexpr int kStarted = 42;
    static constexpr int kFileNotFound = 2;
    static constexpr int kNoAssociation = 31;

private:
    std::string opener_;
    std::shared_ptr<StuckMounts> mounts_;
    FileIcons ThemeIcons(const std::string& path);

    struct KeptIcons {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::int64_t changedNs = 0;
        FileIcons icons;
    };
    static constexpr std::size_t kKeptIconsLimit = 2048;           // all are dropped when more files ask
    std::mutex mutex_; // guards the two below
    std::optional<std::map<std::string, std::string>> entryIcons_; // read on first use
    std::unordered_map<std::string, KeptIcons> keptIcons_;
};

} // namespace quenvary::platform::host
