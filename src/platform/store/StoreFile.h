// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A database file of the store (a hive, the history), kept as every file the program keeps: in a
// folder reached on a way nobody else can change (made 0700 where missing), opened through the
// folder's handle without following a link, and made 0600. SQLite opens files by name only, so it
// is handed the file's path without any link and told to follow none; once it holds the file, the
// file is checked to be the one opened here. SQLite (3.40) opens its journal beside the file
// without following a link either.
#include "platform/host/PrivateFiles.h"

#include <sqlite3.h>

#include <optional>
#include <string>
#include <sys/stat.h>

namespace quenvary::platform {

// Added to the flags of every opening of a store file by SQLite.
constexpr int kStoreOpenFlags = SQLITE_OPEN_NOFOLLOW;

struct StoreFile {
    host::UniqueFd fd; // read-only, never through a link
    std::string path;  // without any link, for SQLite
    struct stat st {};
};

// Where the store's files lie: the folder walked to, made where missing.
std::optional<host::WalkedFolder> OpenStoreFolder(const std::string& folder, std::string& why);

// name in the folder, opened for reading without following it. When it is missing and create is
// set, an empty file is made first (0600). Nothing when it cannot be: errno then says why
// (ELOOP for a link); a name that holds no regular file gives EINVAL.
std::optional<StoreFile> OpenStoreFile(const host::WalkedFolder& folder, const std::string& name,
                                       bool create);

// The path of name in the folder, as SQLite is handed it.
std::string StorePath(const host::WalkedFolder& folder, const std::string& name);

// True when db's main database is the very file fd holds.
bool HoldsFile(sqlite3* db, int fd);

// The words for why a store file could not be opened, from the errno OpenStoreFile left.
std::string StoreFileProblem(int error);

} // namespace quenvary::platform
