// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The icon of a Windows executable, as the Windows shell shows it: the first icon group of the
// file's resources, its best image for each size. The file comes from outside: the group, each
// image's header, palette and pixel rows are checked against their bytes before any is read.
#include "platform/ShellApi.h"
#include "support/PeResources.h"

#include <QImage>

#include <optional>
#include <string_view>

namespace quenvary::platform::host {

// The 32x32 and 16x16 icons of a PE image's first icon group: for each size the group's image
// of that size with the most colours, else its largest image stretched to that square. Nothing when the image
// has no icon group or none of its images can be read.
std::optional<FileIcons> PeFileIcons(std::string_view image);
// The same from a resource tree already found (a file read by offset).
std::optional<FileIcons> PeFileIcons(const support::PeResources& resources);

// One icon image as an icon resource holds it: a PNG file, or a device-independent bitmap of
// 1, 4, 8, 24 or 32 bits per pixel (height doubled) followed by its transparency mask. A null
// image when the bytes are not such an image or are cut short.
QImage DecodeIconImage(std::string_view bytes);

// Icon images larger than this are not decoded (Windows' largest icons are 256 pixels).
inline constexpr int kMaxIconSide = 256;

} // namespace quenvary::platform::host
