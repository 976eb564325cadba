// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the program writes: a folder reached from / one name at a time, each name opened without
// following it, and the file then made or replaced through the folder's handle. A link on the way
// is followed only where nobody but this user and root could have put it, so a run as root never
// goes where a link of another user's points, while a user's own links (a cache on another disk)
// still lead where they were meant to.
#include "platform/host/FdFiles.h"

#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>

namespace quenvary::platform::host {

struct WalkedFolder {
    UniqueFd fd;      // open for reading, so it can be synced
    std::string path; // from / without any link, as it is handed to what opens files by name
    // Nobody but this user and root can add, remove or rename a name in the folder or in one on
    // the way to it: its path keeps leading to it, and no name in it is another user's doing.
    bool privateWay = false;
};

enum class MissingFolders {
    Fail,        // a folder a user named: it is there or the walk fails
    MakePrivate, // the program's own folder: made 0700 where missing, and refused on a way others can change
};

// Opens the folder; a relative path counts from the working folder. Nothing, with why in a few
// words naming the folder at fault, when it cannot be reached that way.
std::optional<WalkedFolder> WalkToFolder(const std::string& path, MissingFolders missing, std::string& why);

// The folder of a file's path, walked to as above, and the file's name in it. The name itself is
// not followed: what is done with it is done through the folder's handle.
struct FilePlace {
    WalkedFolder folder;
    std::string name;
};
std::optional<FilePlace> PlaceOfFile(const std::string& path, MissingFolders missing, std::string& why);

// Replaces name's content whole: a new file beside it (O_EXCL, O_NOFOLLOW, made with createMode
// less the umask, then set to exactMode when given), flushed to disk, renamed over the name and
// the folder flushed, so a reader finds the old content or the new, never a part, and a crash
// after true keeps the new. A link at the name is replaced, never followed. False, with why and
// with no new file left behind, on any failure.
bool ReplaceFileAt(int folderFd, const std::string& name, std::string_view content, mode_t createMode,
                   std::optional<mode_t> exactMode, std::string& why);
// The same for a path, walked to first.
bool ReplaceFileContent(const std::string& path, std::string_view content, mode_t createMode,
                        std::optional<mode_t> exactMode = std::nullopt,
                        MissingFolders missing = MissingFolders::Fail, std::string* why = nullptr);

// A file a user named (a saved log, an export), to be replaced whole: its place, and the regular
// file there now, if any. Nothing, with why, when the name holds a link (never followed, nor
// replaced: what it leads to is not the program's to decide), a folder or anything else but a
// regular file, or a file this user may not change.
struct NamedFile {
    FilePlace place;
    std::optional<struct stat> existing;
};
std::optional<NamedFile> FindNamedFile(const std::string& path, std::string& why);
// Replaces it as ReplaceFileAt does: a file that was there keeps its permissions, a new one is
// made 0600.
bool ReplaceNamedFile(const NamedFile& file, std::string_view content, std::string& why);
bool ReplaceNamedFile(const std::string& path, std::string_view content, std::string& why);

} // namespace quenvary::platform::host
