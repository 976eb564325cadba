// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/host/PrivateFiles.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace quenvary::platform::host {

namespace {

// As many links as the kernel follows in one path.
constexpr int kMaxLinks = 40;

// Compares the effective user, as the kernel does when it checks access. Root counts as harmless
// because it can change any folder regardless of its mode.
bool OwnOrRoot(uid_t uid) {
    return uid == ::geteuid() || uid == 0;
}

// The effective user's own group that no one else is listed in, as a user-private group is: its
// write bit lets nobody else in.
bool OwnPrivateGroup(gid_t gid) {
    // An account or group entry too long for these buffers makes the lookup return an error. The
    // answer is then false, so the group's write bit counts as letting others in.
    std::vector<char> userText(16384), groupText(16384);
    passwd user{};
    passwd* foundUser = nullptr;
    group grp{};
    group* foundGroup = nullptr;
    if (::getpwuid_r(::geteuid(), &user, userText.data(), userText.size(), &foundUser) != 0 || !foundUser ||
        user.pw_gid != gid)
        return false;
    if (::getgrgid_r(gid, &grp, groupText.data(), groupText.size(), &foundGroup) != 0 || !foundGroup)
        return false;
    return std::strcmp(grp.gr_name, user.pw_name) == 0 && (!grp.gr_mem || !grp.gr_mem[0]);
}

// True when someone other than this user and root may add, remove or rename names in the folder.
// An entry of this user's or root's cannot be removed or renamed by others in a folder with the
// sticky bit (/tmp), though new names can be added there.
bool OthersMayChange(const struct stat& folder, const struct stat* entry) {
    // A folder's owner can change its mode at will, so a foreign owner settles the matter before
    // any permission bit is looked at.
    if (!OwnOrRoot(folder.st_uid))
        return true;
    // For /tmp, owned by root with mode 1777, an entry of this user's gives false here, while a
    // null entry, which asks about new names, falls through to the world-write test and gives
    // true.
    if ((folder.st_mode & S_ISVTX) && entry && OwnOrRoot(entry->st_uid))
        return false;
    if (folder.st_mode & S_IWOTH)
        return true;
    return (folder.st_mode & S_IWGRP) && !OwnPrivateGroup(folder.st_gid);
}

// The root case keeps "/" and "etc" from becoming "//etc".
std::string Join(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// Splits a path into the steps still to walk: "/a//./b/" gives "a" and "b". A ".." is kept,
// because what it means depends on the folders reached by then.
std::deque<std::string> Names(std::string_view path) {
    std::deque<std::string> names;
    std::size_t at = 0;
    while (at <= path.size()) {
        const std::size_t end = std::min(path.find('/', at), path.size());
        const std::string_view name = path.substr(at, end - at);
        if (!name.empty() && name != ".")
            names.emplace_back(name);
        at = end + 1;
    }
    return names;
}

std::string Quoted(const std::string& path) {
    return "\"" + path + "\"";
}

// The folder walked to so far, one step of the way at a time.
class Walk {
public:
    // Keeps a reference to why, so the caller's string must outlive the walk.
    Walk(MissingFolders missing, std::string& why) : missing_(missing), why_(why) {}
    std::optional<WalkedFolder> To(const std::string& absolute);

private:
    // One folder of the way. Its privateWay speaks of the names leading to it, not of its own
    // mode, and once false it stays false for the folders stepped into below it.
    struct Reached {
        UniqueFd fd; // O_PATH: a folder this user may pass but not list is still passed
        struct stat st {};
        std::string path;
        bool privateWay = true;
    };
    // These helpers report failure by false, an invalid handle or an empty optional, with why_
    // already filled in, so callers only pass the failure on.
    bool Start();
    bool Step(const std::string& name);
    UniqueFd OpenOrMake(const std::string& name);
    bool Follow(int linkFd, const struct stat& link, const std::string& name);
    std::optional<WalkedFolder> Finish();
    bool Fail(const std::string& path, int error) {
        why_ = Quoted(path) + ": " + std::strerror(error);
        return false;
    }
    bool NotPrivate(const std::string& path) {
        why_ =
            Quoted(path) + " can be changed by another user, so the program keeps no files of its own there";
        return false;
    }

    MissingFolders missing_;
    std::string& why_;
    // The real folders from / down, with no links among them. After Start the root is at index 0
    // and is not removed, so back() is valid.
    std::vector<Reached> way_;
    std::deque<std::string> names_;
    // Counts links over the whole walk, not for one name, so links that lead to each other come to
    // an end.
    int links_ = 0;
};

std::optional<WalkedFolder> Walk::To(const std::string& absolute) {
    names_ = Names(absolute);
    if (!Start())
        return std::nullopt;
    while (!names_.empty()) {
        // The name is taken out before Step runs, since following a link inserts new names at the
        // front of this same queue.
        const std::string name = std::move(names_.front());
        names_.pop_front();
        if (!Step(name))
            return std::nullopt;
    }
    return Finish();
}

bool Walk::Start() {
    Reached root;
    root.fd = UniqueFd(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!root.fd.valid() || ::fstat(root.fd.get(), &root.st) != 0)
        return Fail("/", errno);
    root.path = "/";
    way_.push_back(std::move(root));
    return true;
}

bool Walk::Step(const std::string& name) {
    if (name == "..") {
        // The stack holds resolved folders, so ".." after a link goes up from where the link led.
        // At the root it stays there.
        if (way_.size() > 1)
            way_.pop_back();
        return true;
    }
    UniqueFd fd = OpenOrMake(name);
    if (!fd.valid())
        return false;
    // What was opened is judged through its handle, not by looking the name up again, so the
    // checks and the later steps concern the same object.
    const Reached& here = way_.back();
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        return Fail(Join(here.path, name), errno);
    if (S_ISLNK(st.st_mode))
        return Follow(fd.get(), st, name);
    if (!S_ISDIR(st.st_mode))
        return Fail(Join(here.path, name), ENOTDIR);
    // Asks whether others can swap this name in the folder above. The new folder's own mode is
    // judged when a name is looked up in it, or in Finish. The entry is built before push_back,
    // which may move the vector's storage and leave here dangling.
    Reached next{std::move(fd), st, Join(here.path, name), here.privateWay && !OthersMayChange(here.st, &st)};
    way_.push_back(std::move(next));
    return true;
}

UniqueFd Walk::OpenOrMake(const std::string& name) {
    const Reached& here = way_.back();
    const std::string path = Join(here.path, name);
    // With O_PATH and O_NOFOLLOW together a link is opened as itself instead of failing, which is
    // how Step gets to see it.
    UniqueFd fd(::openat(here.fd.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (fd.valid() || errno != ENOENT || missing_ != MissingFolders::MakePrivate) {
        if (!fd.valid())
            Fail(path, errno);
        return fd;
    }
    // Nothing exists under the name yet, so no entry is passed and the sticky bit does not help: a
    // missing folder directly in /tmp is refused, while one already there and owned by this user
    // can be passed.
    if (!here.privateWay || OthersMayChange(here.st, nullptr)) {
        NotPrivate(here.path);
        return fd;
    }
    // Made for this user alone, as the base-directory rules ask of the folders they name.
    if (::mkdirat(here.fd.get(), name.c_str(), 0700) != 0 && errno != EEXIST) {
        Fail(path, errno);
        return fd;
    }
    // Whatever now has the name, this folder or one another process made first (EEXIST), is opened
    // without following it and goes through the same checks in Step.
    fd = UniqueFd(::openat(here.fd.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid())
        Fail(path, errno);
    return fd;
}

bool Walk::Follow(int linkFd, const struct stat& link, const std::string& name) {
    const Reached& here = way_.back();
    const std::string path = Join(here.path, name);
    // The link's owner matters here: in a sticky folder a link of this user's or root's is
    // followed, and one of anybody else's is refused.
    if (OthersMayChange(here.st, &link)) {
        why_ =
            "the link " + Quoted(path) + " lies in a folder another user can change, so it is not followed";
        return false;
    }
    if (++links_ > kMaxLinks)
        return Fail(path, ELOOP);
    // Reads the link through the handle that was checked, with an empty name, so the target
    // belongs to that very link.
    const auto target = ReadLinkAt(linkFd, "");
    if (!target || target->empty())
        return Fail(path, target ? ENOENT : errno);
    // The target's names go before those still waiting. With "c" left and a target of "../x", the
    // queue becomes "..", "x", "c".
    std::deque<std::string> more = Names(*target);
    names_.insert(names_.begin(), more.begin(), more.end());
    // An absolute target starts again from the root. A relative one goes on from the link's
    // folder, since the link itself was not pushed. The erase can destroy what here refers to, so
    // here must not be used after it.
    if (target->front() == '/')
        way_.erase(way_.begin() + 1, way_.end());
    return true;
}

std::optional<WalkedFolder> Walk::Finish() {
    const Reached& last = way_.back();
    WalkedFolder folder;
    // The walk's O_PATH handle cannot be synced or listed, so the same folder is opened again
    // through it as ".", without going back to its path.
    folder.fd = UniqueFd(::openat(last.fd.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.fd.valid()) {
        Fail(last.path, errno);
        return std::nullopt;
    }
    folder.path = last.path;
    // The folder's own mode joins in only here, with no entry, because new names are going to be
    // made in it. Under MissingFolders::Fail a false result is handed to the caller instead of
    // being refused.
    folder.privateWay = last.privateWay && !OthersMayChange(last.st, nullptr);
    if (missing_ == MissingFolders::MakePrivate && !folder.privateWay) {
        NotPrivate(last.path);
        return std::nullopt;
    }
    return folder;
}

std::optional<std::string> Absolute(const std::string& path, std::string& why) {
    if (path.empty()) {
        why = "no name was given";
        return std::nullopt;
    }
    if (path.front() == '/')
        return path;
    char here[PATH_MAX];
    if (!::getcwd(here, sizeof here)) {
        why = std::string("the working folder: ") + std::strerror(errno);
        return std::nullopt;
    }
    return Join(here, path);
}

// A write may take only part of the content, so it goes on from what was done and repeats after a
// signal. A write of zero bytes counts as failure, which keeps the loop from running forever.
// Empty content succeeds at once.
bool WriteAll(int fd, std::string_view content) {
    std::size_t done = 0;
    while (done < content.size()) {
        const ssize_t wrote = ::write(fd, content.data() + done, content.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

// Writes the new content into the open temporary file and flushes it.
bool FillTemporary(UniqueFd fd, std::string_view content, std::optional<mode_t> exactMode) {
    bool ok = WriteAll(fd.get(), content);
    // fchmod is not subject to the umask, so the mode comes out exactly as given, before the file
    // gets its final name.
    if (ok && exactMode)
        ok = ::fchmod(fd.get(), *exactMode) == 0;
    ok = ok && ::fsync(fd.get()) == 0;
    // The handle is closed even after a failure, and an error from close counts too. release()
    // gives up ownership so that the descriptor is not closed twice.
    return (::close(fd.release()) == 0) && ok;
}

} // namespace

std::optional<WalkedFolder> WalkToFolder(const std::string& path, MissingFolders missing, std::string& why) {
    const auto absolute = Absolute(path, why);
    if (!absolute)
        return std::nullopt;
    return Walk(missing, why).To(*absolute);
}

std::optional<FilePlace> PlaceOfFile(const std::string& path, MissingFolders missing, std::string& why) {
    // "log.txt" gives the folder "." and "a/log.txt" gives "a". For "/log.txt" the part before the
    // slash is empty, so "/" is set by hand. "a/" leaves no name and is refused.
    const std::size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
    if (slash == 0)
        folder = "/";
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") {
        why = path.empty() ? "no name was given" : Quoted(path) + " names a folder, not a file";
        return std::nullopt;
    }
    auto walked = WalkToFolder(folder, missing, why);
    if (!walked)
        return std::nullopt;
    return FilePlace{std::move(*walked), std::move(name)};
}

bool ReplaceFileAt(int folderFd, const std::string& name, std::string_view content, mode_t createMode,
                   std::optional<mode_t> exactMode, std::string& why) {
    // The process number and this counter keep temporary names apart between processes and between
    // threads. The file lies in the target's own folder because a rename cannot cross file
    // systems.
    static std::atomic<unsigned> counter{0};
    const std::string temp =
        "." + name + ".quenvary-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".tmp";
    UniqueFd fd(
        ::openat(folderFd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, createMode));
    if (!fd.valid()) {
        why = std::strerror(errno);
        return false;
    }
    // rename() replaces the name itself, a link included, and the folder's own flush makes the
    // new name last.
    if (!FillTemporary(std::move(fd), content, exactMode) ||
        ::renameat(folderFd, temp.c_str(), folderFd, name.c_str()) != 0 || ::fsync(folderFd) != 0) {
        // The reason is taken before unlinkat, which may overwrite errno.
        why = std::strerror(errno);
        ::unlinkat(folderFd, temp.c_str(), 0);
        return false;
    }
    return true;
}

bool ReplaceFileContent(const std::string& path, std::string_view content, mode_t createMode,
                        std::optional<mode_t> exactMode, MissingFolders missing, std::string* why) {
    std::string ignored;
    std::string& reason = why ? *why : ignored;
    const auto place = PlaceOfFile(path, missing, reason);
    return place &&
           ReplaceFileAt(place->folder.fd.get(), place->name, content, createMode, exactMode, reason);
}

std::optional<NamedFile> FindNamedFile(const std::string& path, std::string& why) {
    auto place = PlaceOfFile(path, MissingFolders::Fail, why);
    if (!place)
        return std::nullopt;
    NamedFile file{std::move(*place), std::nullopt};
    // The handle and the name are taken from file, not from place, whose contents have been moved
    // away.
    const int folder = file.place.folder.fd.get();
    const char* name = file.place.name.c_str();
    struct stat st {};
    if (::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        const int error = errno;
        // A missing name is a success here: existing stays empty, and ReplaceNamedFile then makes
        // a new file.
        if (error == ENOENT)
            return file;
        why = std::strerror(error);
        return std::nullopt;
    }
    if (!S_ISREG(st.st_mode)) {
        why = S_ISLNK(st.st_mode)   ? "it is a symbolic link, which is not followed"
              : S_ISDIR(st.st_mode) ? "it is a folder"
                                    : "it is not a regular file";
        return std::nullopt;
    }
    // The rename would replace a file this user may not write; it is refused as writing it would be.
    if (::faccessat(folder, name, W_OK, AT_EACCESS) != 0) {
        why = std::strerror(errno);
        return std::nullopt;
    }
    file.existing = st;
    return file;
}

bool ReplaceNamedFile(const NamedFile& file, std::string_view content, std::string& why) {
    // The mask drops the file type from st_mode, so 0100644 becomes 0644. The temporary file is
    // made 0600 either way and gets the kept mode only once its content is written.
    const auto kept = file.existing ? std::optional<mode_t>(file.existing->st_mode & 07777) : std::nullopt;
    return ReplaceFileAt(file.place.folder.fd.get(), file.place.name, content, 0600, kept, why);
}

bool ReplaceNamedFile(const std::string& path, std::string_view content, std::string& why) {
    const auto file = FindNamedFile(path, why);
    return file && ReplaceNamedFile(*file, content, why);
}

} // namespace quenvary::platform::host
