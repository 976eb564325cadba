#include "platform/DrawnIcon.h"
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

constexpr std::size_t kEntryLimit = 64 * 1024; // a desktop entry is a few lines
constexpr std::size_t kEntryFilesLimit = 5000;
// A Windows executable is read this far for its icon; resources past it are not looked for.
constexpr std::size_t kExecutableIconBytes = std::size_t{64} << 20;

std::string BaseName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The program an Exec line starts: its first word, quotes removed, "env VAR=x" skipped.
std::string ExecProgram(const std::string& line) {
    std::size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && line[at] == ' ')
            ++at;
        std::string word;
        if (at < line.size() && line[at] == '"') {
            const std::size_t close = line.find('"', at + 1);
            word = line.substr(at + 1, close == std::string::npos ? std::string::npos : close - at - 1);
            at = close == std::string::npos ? line.size() : close + 1;
        } else {
            const std::size_t end = line.find(' ', at);
            word = line.substr(at, end == std::string::npos ? std::string::npos : end - at);
            at = end == std::string::npos ? line.size() : end;
        }
        if (word.empty())
            continue;
        if (word == "env" || word.find('=') != std::string::npos)
            continue;
        return BaseName(word);
    }
    return {};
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
        std::ifstream in(folder + "/" + name);
        std::string line, icon, exec, tryExec;
        bool mainGroup = false;
        std::size_t read = 0;
        while (std::getline(in, line) && read < kEntryLimit) {
            read += line.size() + 1;
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (!line.empty() && line.front() == '[') {
                mainGroup = line == "[Desktop Entry]";
                continue;
            }
            if (!mainGroup)
                continue;
            if (line.rfind("Icon=", 0) == 0)
                icon = line.substr(5);
            else if (line.rfind("Exec=", 0) == 0)
                exec = ExecProgram(line.substr(5));
            else if (line.rfind("TryExec=", 0) == 0)
                tryExec = ExecProgram(line.substr(8));
        }
        if (icon.empty())
            continue;
        for (const std::string& program : {tryExec, exec})
            if (!program.empty())
                icons.emplace(program, icon); // the first entry that names a program keeps it
    }
    ::closedir(dir);
    return icons;
}

std::optional<FileIcons> HostShell::SHGetFileInfo(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    // A Windows executable (a program under Wine) carries its own icon, as the Windows shell shows.
    if (S_ISREG(st.st_mode) && ReadFile(path, 2) == std::optional<std::string>("MZ"))
        if (const auto image = ReadFile(path, kExecutableIconBytes))
            if (auto icons = PeFileIcons(*image))
                return icons;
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
    return FileIcons{DrawnExecutableIcon(32), DrawnExecutableIcon(16)};
}

} // namespace quenvary::platform::host
