// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/host/HostShell.h"

#include <QByteArray>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <climits>
#include <sys/stat.h>
#include <unistd.h>

namespace quenvary::platform::host {

namespace {

// A text that starts like an address ("http:", "mailto:"): a scheme of two or more letters,
// so "C:\..." stays a path.
bool LooksLikeAddress(const std::string& text) {
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos || colon < 2)
        return false;
    for (std::size_t i = 0; i < colon; ++i) {
        const char c = text[i];
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!letter && (i == 0 || !((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.')))
            return false;
    }
    return true;
}

QString FindOpener(const std::string& configured, QStringList& leadingArgs) {
    if (!configured.empty())
        return QString::fromStdString(configured);
    QString found = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (!found.isEmpty())
        return found;
    found = QStandardPaths::findExecutable(QStringLiteral("gio"));
    if (!found.isEmpty())
        leadingArgs << QStringLiteral("open");
    return found;
}

} // namespace

int HostShell::ShellExecute(const std::string& verb, const std::string& file,
                            const std::string& /*parameters*/, const std::string& directory,
                            int /*showCommand*/) {
    if (!verb.empty() &&
        QString::fromStdString(verb).compare(QLatin1String("open"), Qt::CaseInsensitive) != 0)
        return kNoAssociation;
    if (file.empty())
        return kFileNotFound;

    QByteArray target;
    if (LooksLikeAddress(file)) {
        const QUrl url(QString::fromUtf8(file.data(), static_cast<qsizetype>(file.size())),
                       QUrl::TolerantMode);
        if (!url.isValid())
            return kFileNotFound;
        if (url.isLocalFile() && !QFileInfo::exists(url.toLocalFile()))
            return kFileNotFound;
        target = url.toEncoded();
    } else {
        // A relative name is looked up in the given folder, else in the current one.
        std::string path = file;
        if (path.front() != '/') {
            struct stat dir {};
            std::string base = directory;
            if (base.empty() || ::stat(base.c_str(), &dir) != 0 || !S_ISDIR(dir.st_mode)) {
                char cwd[PATH_MAX];
                base = ::getcwd(cwd, sizeof cwd) ? cwd : "";
            }
            path = base + "/" + path;
        }
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0)
            return kFileNotFound;
        // Handed over as a file: address made of the path's own bytes, so names that are not
        // UTF-8 survive and a name starting with "-" is never read as an option.
        target = "file://" + QByteArray::fromStdString(path).toPercentEncoding("/");
    }

    QStringList args;
    const QString opener = FindOpener(opener_, args);
    if (opener.isEmpty())
        return kNoAssociation;
    args << QString::fromLatin1(target);
    // Detached: the window never waits for the browser or viewer.
    if (!QProcess::startDetached(opener, args))
        return kNoAssociation;
    return kStarted;
}

} // namespace quenvary::platform::host
