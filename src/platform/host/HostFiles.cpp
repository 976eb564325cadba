// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/host/HostFiles.h"

#include "platform/host/FdFiles.h"
#include "support/IniFile.h"

#include <QByteArray>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace quenvary::platform::host {

namespace {

bool WriteAll(int fd, const std::string& content) {
    std::size_t done = 0;
    while (done < content.size()) {
        const ssize_t wrote = ::write(fd, content.data() + done, content.size() - done);
        if (wrote < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

// Replaces path's content: a new file beside it, flushed to disk, renamed over it.
bool ReplaceFile(const std::string& path, const std::string& content, const struct stat* old) {
    static std::atomic<unsigned> counter{0};
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string temp = folder + (slash == std::string::npos ? "/" : "") + "." + name + ".quenvary-" +
                             std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".tmp";
    UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666));
    if (!fd.valid())
        return false;
    bool ok = WriteAll(fd.get(), content);
    if (ok && old)
        ok = ::fchmod(fd.get(), old->st_mode & 07777) == 0;
    ok = ok && ::fsync(fd.get()) == 0;
    ok = (::close(fd.release()) == 0) && ok;
    ok = ok && ::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok)
        ::unlink(temp.c_str());
    return ok;
}

// The file a whole-content write replaces: through a link the file it leads to, so the link
// stays. Nothing when there is no name, or when the file exists but is no regular file or one
// the user may not change (though its folder would allow the rename).
struct Target {
    std::string path;
    bool exists = false;
    struct stat st {};
};
std::optional<Target> ReplaceableTarget(const std::string& file) {
    if (file.empty())
        return std::nullopt;
    Target target;
    target.path = RealPath(file).value_or(file);
    target.exists = ::stat(target.path.c_str(), &target.st) == 0;
    if (target.exists && (!S_ISREG(target.st.st_mode) || ::access(target.path.c_str(), W_OK) != 0))
        return std::nullopt;
    return target;
}

} // namespace

namespace {

// A regular file only (a FIFO or device would block or never end), read to its end.
std::optional<std::string> ReadWholeRegularFile(const std::string& path, std::size_t maxBytes) {
    // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused below.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    struct stat st {};
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    if (static_cast<std::uint64_t>(st.st_size) > maxBytes)
        return std::nullopt;
    // One byte more than allowed tells a file that grew while being read.
    const std::size_t limit = maxBytes == SIZE_MAX ? maxBytes : maxBytes + 1;
    auto content = ReadUpTo(fd.get(), limit);
    if (!content || content->size() > maxBytes)
        return std::nullopt;
    return content;
}

} // namespace

bool HostFiles::FileExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool HostFiles::WritePrivateProfileString(const std::string& section, const std::string& key,
                                          const std::string& value, const std::string& file) {
    const auto target = ReplaceableTarget(file);
    if (!target)
        return false;
    const std::string& path = target->path;
    const bool exists = target->exists;
    const struct stat& st = target->st;
    std::string content;
    if (exists) {
        auto text = ReadFile(path, std::size_t{64} << 20);
        if (!text)
            return false;
        content = std::move(*text);
    }
    std::string updated;
    try {
        updated = support::SetIniEntry(content, section, key, value, "\n");
    } catch (const std::invalid_argument&) {
        return false;
    }
    return ReplaceFile(path, updated, exists ? &st : nullptr);
}

std::optional<std::string> HostFiles::ReadFileBytes(const std::string& path, std::size_t maxBytes) {
    if (path.empty())
        return std::nullopt;
    return RunBounded<std::optional<std::string>>(mounts_, path, limit_, [path, maxBytes] {
               return ReadWholeRegularFile(path, maxBytes);
           }).value_or(std::nullopt);
}

std::optional<std::string> HostFiles::ReadFileRange(const std::string& path, std::uint64_t offset,
                                                    std::size_t length) {
    if (path.empty())
        return std::nullopt;
    return RunBounded<std::optional<std::string>>(mounts_, path, limit_, [path, offset, length] {
               return ReadRegularFileRange(path, offset, length);
           }).value_or(std::nullopt);
}

bool HostFiles::Answers(const std::string& path) {
    return !mounts_->IsStuck(MountPointOf(path));
}

void HostFiles::ForgetPackageIndex() {
    std::lock_guard lock(packagesMutex_);
    packages_.Forget();
}


std::optional<std::uint64_t> HostFiles::GetFileSize(const std::string& path) {
    if (path.empty())
        return std::nullopt;
    return RunBounded<std::optional<std::uint64_t>>(mounts_, path, limit_, [path]() -> std::optional<std::uint64_t> {
               struct stat st {};
               if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0)
                   return std::nullopt;
               return static_cast<std::uint64_t>(st.st_size);
           }).value_or(std::nullopt);
}

std::optional<InstalledPackage> HostFiles::FindInstalledPackage(const std::string& path) {
    if (path.empty() || path.front() != '/')
        return std::nullopt;
    // Only the other spelling touches the file's own mount; the database lies elsewhere.
    const auto real = RunBounded<std::optional<std::string>>(mounts_, path, limit_, [path] { return RealPath(path); });
    if (!real)
        return std::nullopt;
    std::lock_guard lock(packagesMutex_);
    return packages_.Find(path, *real);
}

bool HostFiles::WriteWholeFile(const std::string& file, const std::string& content) {
    const auto target = ReplaceableTarget(file);
    if (!target)
        return false;
    return ReplaceFile(target->path, content, target->exists ? &target->st : nullptr);
}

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
