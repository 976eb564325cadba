// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The store's keys as .reg text in the REGEDIT4 form, and that text read back as one batch of
// changes. The text is the host's ANSI text, UTF-8; whatever is not plain text in it is
// escaped so that any key, value name and data comes back with the same bytes and kind:
// - a key path in a section header: each name as it is, except a control character, '%' and a
//   byte that is not UTF-8, written %XX (two hex digits). '[' and ']' stay as they are: the
//   header runs from the first '[' to the last ']' of its line.
// - a quoted value name or string: \\ and \" as regedit writes them, and \xHH for a control
//   character other than tab, DEL and a byte that is not UTF-8.
// - a string value that is not one line of plain text ending in its single NUL is written in
//   the hex form of its kind: hex(1):..., as hex(2): and hex(7): are for the expandable and
//   multi-string kinds.
#include "platform/RegistryApi.h"
#include "platform/Types.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace quenvary::registry {

using platform::HKEY;

struct KeyPath {
    HKEY root = 0;
    std::string subKey; // names below the root joined with '\'; empty for the root itself
};

// "HKEY_CURRENT_USER\Software\x" or "HKCU\Software\x" (HKCU, HKLM, HKCR and HKU; roots in any case),
// names escaped as in a section header. Nothing, with why in error, for an unknown root, an
// empty name, or a name that holds a backslash or NUL once unescaped.
std::optional<KeyPath> ParseKeyPath(std::string_view text, std::string& error);
// The full root name and the names, escaped as in a section header.
std::string KeyPathText(HKEY root, std::string_view subKey);

// Writes a .reg file: the REGEDIT4 line and a blank line first, then a section per Key.
class RegFileWriter {
public:
    explicit RegFileWriter(std::ostream& out);
    void Key(HKEY root, std::string_view subKey);
    void Value(std::string_view name, std::uint32_t type, const std::vector<std::uint8_t>& data);
    // Ends the file with the blank line regedit leaves after the last section.
    void Finish();

private:
    void Hex(std::string line, std::uint32_t type, const std::vector<std::uint8_t>& data);

    std::ostream& out_;
    bool sectionOpen_ = false;
};

// The key, its values and every key below it, depth first. The registry's code when a key
// cannot be opened or listed.
long ExportKeyTree(platform::RegistryApi& registry, HKEY root, const std::string& subKey, std::ostream& out);

struct ParsedRegFile {
    std::vector<platform::RegistryChange> changes;
    std::vector<std::size_t> lines; // the line each change was read from
    std::size_t errorLine = 0;      // the first bad line; 0 when the whole text reads
    std::string error;              // what is wrong with it

    bool ok() const { return errorLine == 0; }
};

// Reads a whole .reg text: "REGEDIT4" first (after an optional byte order mark and blank
// lines), then [KEY] and [-KEY] sections, "name"=... and @=... values and "name"=- deletions,
// ';' comments and blank lines. LF or CRLF line ends. Nothing is kept of a text with a bad line.
ParsedRegFile ParseRegFile(std::string_view text);

} // namespace quenvary::registry
