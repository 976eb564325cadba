// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/ShellApi.h"
#include "platform/host/BoundedCall.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace quenvary::platform::host {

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
