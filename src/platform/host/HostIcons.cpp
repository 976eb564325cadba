#include "platform/DrawnIcon.h"
#include "platform/host/DesktopEntry.h"
#include "platform/host/FdFiles.h"
#include "platform/host/HostFiles.h"
#include "platform/host/PeIcons.h"

#include <QGuiApplication>
#include <QIcon>

#include <dirent.h>
#include <fstream>
#include <sys/stat.h>

namespace quenvary::platform::host {

namespace {

constexpr std::size_t kEntryLimit = 64 * 1024;
constexpr std::size_t kEntryFilesLimit = 5000;
// A Windows executable is read this far for its icon; resources past it are not looked for.
constexpr std::size_t kExecutableIconBytes = std::size_t{64} << 20;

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
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    const std::int64_t changedNs = std::int64_t{st.st_ctim.tv_sec} * 1'000'000'000 + st.st_ctim.tv_nsec;
    const auto kept = keptIcons_.find(path);
    if (kept != keptIcons_.end() && kept->second.device == st.st_dev && kept->second.inode == st.st_ino &&
        kept->second.changedNs == changedNs)
        return kept->second.icons;
    if (keptIcons_.size() >= kKeptIconsLimit)
        keptIcons_.clear();
    KeptIcons found{st.st_dev, st.st_ino, changedNs, FindIcons(path, S_ISREG(st.st_mode))};
    return keptIcons_.insert_or_assign(path, std::move(found)).first->second.icons;
}

FileIcons HostShell::FindIcons(const std::string& path, bool regularFile) {
    // A Windows executable (a program under Wine) carries its own icon, as the Windows shell shows.
    if (regularFile && ReadFile(path, 2) == std::optional<std::string>("MZ"))
        if (const auto image = ReadFile(path, kExecutableIconBytes))
            if (auto icons = PeFileIcons(*image))
                return *icons;
    // Theme icons need the toolkit's screen side; without it only the drawn icon is there.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        if (!entryIcons_)
            entryIcons_ = ReadDesktopEntries("/usr/share/applications");
        QIcon icon;
        const auto found = entryIcons_->find(BaseName(path));
        if (found != entryIcons_->end()) {
            const QString name = QString::fromStdString(found->second);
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
