// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The store's keys as .reg text, and that text read back as one batch of changes. Two forms:
// - REGEDIT4: the host's ANSI text, UTF-8, LF line ends; string data in hex(1), hex(2) and
//   hex(7) is that same text.
// - "Windows Registry Editor Version 5.00", as regedit writes it since Windows 2000: UTF-16LE
//   with a byte order mark and CRLF line ends; the data in hex(1), hex(2) and hex(7) is UTF-16LE
//   too. The store keeps such data as UTF-8, as from REGEDIT4 and as the program reads it, and
//   writes it back as UTF-16LE; a byte that is not UTF-8 goes as the lone surrogate U+DC80 to
//   U+DCFF, so that it comes back.
// Whatever is not plain text is escaped, in both forms, so that any key, value name and data
// comes back with the same bytes and kind:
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
// names escaped as in a section header; one backslash at the end is taken as Windows takes it.
// Nothing, with why in error, for an unknown root, an empty name, or a name that holds a
// backslash or NUL once unescaped.
std::optional<KeyPath> ParseKeyPath(std::string_view text, std::string& error);
// The full root name and the names, escaped as in a section header.
std::string KeyPathText(HKEY root, std::string_view subKey);

enum class RegFileForm { Regedit4, Version5 };

// Writes a .reg file: the form's first line and a blank line, then a section per Key.
class RegFileWriter {
public:
    explicit RegFileWriter(std::ostream& out, RegFileForm form = RegFileForm::Regedit4);
    void Key(HKEY root, std::string_view subKey);
    void Value(std::string_view name, std::uint32_t type, const std::vector<std::uint8_t>& data);
    // Ends the file with the blank line regedit leaves after the last section.
    void Finish();

private:
    void Hex(std::string line, std::uint32_t type, const std::vector<std::uint8_t>& data);
    // One line and its line end, in the form's encoding.
    void Put(std::string_view line);

    std::ostream& out_;
    RegFileForm form_;
    bool sectionOpen_ = false;
};

// The key, its values and every key below it, depth first. The registry's code when a key
// cannot be opened or listed.
long ExportKeyTree(platform::RegistryApi& registry, HKEY root, const std::string& subKey, std::ostream& out,
                   RegFileForm form = RegFileForm::Regedit4);

struct ParsedRegFile {
    std::vector<platform::RegistryChange> changes;
    std::vector<std::size_t> lines; // the line each change was read from
    std::size_t errorLine = 0;      // the first bad line; 0 when the whole text reads
    std::string error;              // what is wrong with it

    bool ok() const { return errorLine == 0; }
};

// Reads a whole .reg file: "REGEDIT4" or "Windows Registry Editor Version 5.00" first (after
// blank lines), then [KEY] and [-KEY] sections, "name"=... and @=... values and "name"=-
// deletions, ';' comments and blank lines. LF or CRLF line ends. The file is UTF-16LE when it
// starts with its byte order mark or its first character is ASCII in UTF-16LE, else UTF-8 (a
// byte order mark or none), whichever its first line. Nothing is kept of a file with a bad line.
ParsedRegFile ParseRegFile(std::string_view file);

} // namespace quenvary::registry
