// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/DrawnIcon.h"
#include "platform/host/DesktopEntry.h"
#include "platform/host/FdFiles.h"
#include "platform/host/HostFiles.h"
#include "platform/host/HostShell.h"
#include "platform/host/PeIcons.h"
#include "support/PeResources.h"

#include <QGuiApplication>
#include <QIcon>

#include <dirent.h>
#include <fstream>
#include <sys/stat.h>

namespace quenvary::platform::host {

namespace {

constexpr std::size_t kEntryLimit = 64 * 1024;
constexpr std::size_t kEntryFilesLimit = 5000;

// What the file itself tells of its icon: whether it is there, its identity, and a Windows
// program's own icon (its headers and resource section read by offset).
struct FileLook {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t changedNs = 0;
    bool regular = false;
};

std::optional<FileLook> LookAt(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return FileLook{st.st_dev, st.st_ino, std::int64_t{st.st_ctim.tv_sec} * 1'000'000'000 + st.st_ctim.tv_nsec,
                    S_ISREG(st.st_mode)};
}

std::optional<FileIcons> OwnIcons(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0)
        return std::nullopt;
    const auto file = support::PeResourceFile::Read(
        [&](std::uint64_t offset, std::size_t length) { return ReadRegularFileRange(path, offset, length); },
        static_cast<std::uint64_t>(st.st_size));
    const auto resources = file ? file->resources() : std::nullopt;
    return resources ? PeFileIcons(*resources) : std::nullopt;
}

std::string BaseName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

QImage IconImage(const QIcon& icon, int size) {
    QImage image = icon.pixmap(size, size).toImage();
    if (image.isNull())
        return {};
    if (image.width() != size || image.height() != size)
        image = image.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

} // namespace

std::map<std::string, std::string> HostShell::ReadDesktopEntries(const std::string& folder) {
    std::map<std::string, std::string> icons;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return icons;
    std::size_t seen = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() < 9 || name.compare(name.size() - 8, 8, ".desktop") != 0)
            continue;
        if (++seen > kEntryFilesLimit)
            break;
        // A desktop entry is a few lines; a bigger file is read only as far as the limit.
        std::ifstream in(folder + "/" + name, std::ios::binary);
        std::string text(kEntryLimit, '\0');
        in.read(text.data(), static_cast<std::streamsize>(text.size()));
        text.resize(static_cast<std::size_t>(in.gcount()));
        const DesktopEntry desktop = ParseDesktopEntry(text);
        if (desktop.icon.empty())
            continue;
        for (const std::string& program : {desktop.tryExec, desktop.exec})
            if (!program.empty())
                icons.emplace(program, desktop.icon); // the first entry that names a program keeps it
    }
    ::closedir(dir);
    return icons;
}

std::optional<FileIcons> HostShell::SHGetFileInfo(const std::string& path) {
    if (path.empty())
        return std::nullopt;
    // A file on a mount that stopped answering has no icon; the row keeps its blank.
    const auto look = RunBounded<std::optional<FileLook>>(mounts_, path, kFileAnswerLimit, [path] { return LookAt(path); })
                          .value_or(std::nullopt);
    if (!look)
        return std::nullopt;
    {
        std::lock_guard lock(mutex_);
        const auto kept = keptIcons_.find(path);
        if (kept != keptIcons_.end() && kept->second.device == look->device && kept->second.inode == look->inode &&
            kept->second.changedNs == look->changedNs)
            return kept->second.icons;
    }
    // A Windows executable (a program under Wine) carries its own icon, as the Windows shell shows.
    std::optional<FileIcons> own;
    if (look->regular)
        own = RunBounded<std::optional<FileIcons>>(mounts_, path, kFileAnswerLimit, [path] { return OwnIcons(path); })
                  .value_or(std::nullopt);
    KeptIcons found{look->device, look->inode, look->changedNs, own ? *own : ThemeIcons(path)};
    std::lock_guard lock(mutex_);
    if (keptIcons_.size() >= kKeptIconsLimit)
        keptIcons_.clear();
    return keptIcons_.insert_or_assign(path, std::move(found)).first->second.icons;
}

FileIcons HostShell::ThemeIcons(const std::string& path) {
    // Theme icons need the toolkit's screen side; without it only the drawn icon is there.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        // One theme lookup at a time: the toolkit's icon loader is shared.
        std::lock_guard lock(mutex_);
        if (!entryIcons_)
            entryIcons_ = ReadDesktopEntries("/usr/share/applications");
        std::optional<std::string> iconName;
        const auto found = entryIcons_->find(BaseName(path));
        if (found != entryIcons_->end())
            iconName = found->second;
        QIcon icon;
        if (iconName) {
            const QString name = QString::fromStdString(*iconName);
            icon = name.startsWith('/') ? QIcon(name) : QIcon::fromTheme(name);
        }
        if (icon.isNull())
            icon = QIcon::fromTheme("application-x-executable");
        FileIcons icons{IconImage(icon, 32), IconImage(icon, 16)};
        if (!icons.large.isNull() && !icons.small.isNull())
            return icons;
    }
    static const FileIcons drawn{DrawnExecutableIcon(32), DrawnExecutableIcon(16)};
    return drawn;
}

} // namespace quenvary::platform::host
