// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QImage>

#include <optional>
#include <string>

namespace quenvary::platform {

inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;

// A file's icon as the shell shows it: 32x32 and 16x16 pixels.
struct FileIcons {
    QImage large;
    QImage small;
};

class ShellApi {
public:
    virtual ~ShellApi() = default;
    // Opens a document or address with the desktop's handler. The file is handed over as one
    // argument, never through a command interpreter. Above 32 means success.
    virtual int ShellExecute(const std::string& verb, const std::string& file, const std::string& parameters,
                             const std::string& directory, int showCommand) = 0;
    // The icons of a file (SHGetFileInfo with the large and the small icon); nothing when the
    // shell has none for it.
    virtual std::optional<FileIcons> SHGetFileInfo(const std::string& path) = 0;
};

} // namespace quenvary::platform
