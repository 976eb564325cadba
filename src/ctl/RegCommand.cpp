// SPDX-License-Identifier: GPL-3.0-or-later
#include "ctl/RegCommand.h"

#include "ctl/CtlArgs.h"

#include "platform/LocalFiles.h"
#include "registry/RegFile.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>

namespace quenvary::ctl {

namespace {

using namespace platform; // the Windows names: REG_SZ, ERROR_SUCCESS, KEY_READ
using registry::KeyPath;

// Carries out the verbs export, import, get and set on the platform's registry store. RunReg looks
// the verb up in a table, parses its options and calls its function, which checks its own operands
// before asking for the store. Export and Import handle whole .reg texts, while Get and Set open
// one key, work on one value and close the key again. Encode turns words into stored bytes and
// PrintData turns stored bytes into text, so the two must agree on each kind's layout. Command
// line mistakes end in Usage; the store's refusals are worded by CodeText.
constexpr char kRegUsage[] = "Usage: quenvaryctl reg export [--version5] KEY [FILE]\n"
                             "       quenvaryctl reg import FILE\n"
                             "       quenvaryctl reg get KEY VALUE\n"
                             "       quenvaryctl reg set [--type KIND] KEY VALUE DATA...\n";

constexpr char kRegHelp[] =
    "The program's registry store, as .reg files: REGEDIT4, or Windows Registry Editor\n"
    "Version 5.00 as regedit writes it on Windows and in Wine.\n"
    "\n"
    "KEY is a root and the names below it, such as HKEY_CURRENT_USER\\Software\\Quenvary;\n"
    "HKCU, HKLM, HKCR and HKU stand for their roots. A name holding a control character or\n"
    "'%' is written with %XX, as in a .reg file. VALUE \"\" is the key's default value.\n"
    "\n"
    "Each verb has its own --help.\n";

// A verb's help serves twice: WriteRegHelp prints it to the output, and Usage prints it to the
// error stream after a mistake in that verb's line.
constexpr char kExportHelp[] =
    "Usage: quenvaryctl reg export [--version5] KEY [FILE]\n"
    "Writes KEY, its values and every key below it as a REGEDIT4 .reg file to FILE, or to\n"
    "standard output when FILE is missing or -. Importing it into a store gives the same keys,\n"
    "values, kinds and bytes. FILE is replaced only once the export is complete and on disk; a\n"
    "symbolic link in its place is refused, not followed.\n"
    "  --version5  write \"Windows Registry Editor Version 5.00\" in UTF-16LE with CRLF line\n"
    "              ends, as regedit /E writes it, for regedit on Windows or in Wine\n";

constexpr char kImportHelp[] =
    "Usage: quenvaryctl reg import FILE\n"
    "Applies a .reg file (FILE - is standard input): REGEDIT4, or Windows Registry Editor\n"
    "Version 5.00 in UTF-16LE (as regedit writes it) or UTF-8. [KEY] creates a key, [-KEY]\n"
    "deletes it with everything below it, \"name\"=... sets a value and \"name\"=- deletes one.\n"
    "The whole file is one change: a bad line, or a change the store refuses, changes nothing\n"
    "and is reported with its line number.\n";

constexpr char kGetHelp[] = "Usage: quenvaryctl reg get KEY VALUE\n"
                            "Prints the value's data: a string as it is, a dword in decimal, a\n"
                            "multi-string one string per line, any other kind as hex bytes (01,ff).\n";

constexpr char kSetHelp[] =
    "Usage: quenvaryctl reg set [--type KIND] KEY VALUE DATA...\n"
    "Sets the value, creating KEY when it is missing. KIND is one of:\n"
    "  sz         DATA is the text (the default)\n"
    "  expand_sz  DATA is the text, stored as an expandable string\n"
    "  dword      DATA is a number from 0 to 4294967295, decimal or 0x hex\n"
    "  binary     DATA is hex bytes, such as 01,ff,20 or 01ff20\n"
    "  multi_sz   each DATA is one string of the list (none: an empty list)\n"
    "Every kind but multi_sz takes exactly one DATA. Put -- before a VALUE or DATA that\n"
    "starts with -.\n";

// Both the message and the usage text go to the error side, so a wrong line does not mix help into
// output that a script captures. The status is returned so that a caller can report and leave in
// one statement.
int Usage(CtlIo& io, const std::string& message, const char* usage) {
    Fail(io, message, kExitUsage);
    io.err << usage;
    return kExitUsage;
}

// Shared by the four verbs, so one code reads the same whichever verb met it. A code without words
// of its own keeps its number in the message.
std::string CodeText(long code) {
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
        return "not found";
    case ERROR_ACCESS_DENIED:
        return "access denied (the store or key is read-only)";
    case ERROR_INVALID_PARAMETER:
        return "a name the store does not take";
    case ERROR_BUSY:
        return "the store is busy: another program holds it; try again";
    case ERROR_CALL_NOT_IMPLEMENTED:
        return "this registry cannot do that";
    case ERROR_REGISTRY_CORRUPT:
        return "the store is damaged";
    case ERROR_DISK_FULL:
        return "the disk is full";
    case ERROR_REGISTRY_IO_FAILED:
        return "the store could not be read or written";
    default:
        return "registry error " + std::to_string(code);
    }
}

// status is written only when the key does not parse. Callers set it to kExitOk first and return
// it only when no key came back. usage is the calling verb's help, shown with the message.
std::optional<KeyPath> ReadKey(CtlIo& io, const std::string& text, const char* usage, int& status) {
    std::string error;
    std::optional<KeyPath> key = registry::ParseKeyPath(text, error);
    if (!key)
        status = Usage(io, "bad KEY \"" + text + "\": " + error, usage);
    return key;
}

// The bytes 1 and 255 give 01,ff: the high four bits choose the first digit and the low four the
// second. The leading zero is kept because Encode wants two digits per byte, so this text can be
// given back to set as binary data.
std::string HexList(const std::vector<std::uint8_t>& data) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < data.size(); ++i) {
        if (i > 0)
            text += ',';
        text += kDigits[data[i] >> 4];
        text += kDigits[data[i] & 0xF];
    }
    return text;
}

// ---- export ------------------------------------------------------------------------------------

int Export(const std::vector<std::string>& args, const CtlArgs& options, platform::CorePlatform& machine,
           CtlIo& io) {
    if (args.size() < 1 || args.size() > 2)
        return Usage(io, "export takes KEY and an optional FILE", kExportHelp);
    int status = kExitOk;
    const std::optional<KeyPath> key = ReadKey(io, args[0], kExportHelp, status);
    if (!key)
        return status;
    // Written whole at the end, so a store that fails half-way leaves no half file.
    std::ostringstream text;
    // The form changes only how the text is written; the same key tree is exported either way.
    const long code = registry::ExportKeyTree(machine.registry(), key->root, key->subKey, text,
                                              options.Has("--version5") ? registry::RegFileForm::Version5
                                                                        : registry::RegFileForm::Regedit4);
    if (code != ERROR_SUCCESS)
        return Fail(io, registry::KeyPathText(key->root, key->subKey) + ": " + CodeText(code));
    if (args.size() == 1 || args[1] == "-") {
        io.out << text.str();
        // Output may sit in a buffer, so a full disk or a closed pipe can show itself only at the
        // flush. Testing the stream without it could report success for text that never arrived.
        io.out.flush();
        return io.out ? kExitOk : Fail(io, "cannot write to standard output");
    }
    std::string why;
    if (!platform::ReplaceLocalFile(args[1], text.str(), why))
        return Fail(io, "cannot write " + args[1] + ": " + why);
    return kExitOk;
}

// ---- import ------------------------------------------------------------------------------------

std::string RootList(const std::vector<HKEY>& roots) {
    // An empty subkey makes KeyPathText name the root alone. The comma goes before each root but
    // the first.
    std::string text;
    for (const HKEY root : roots)
        text += (text.empty() ? "" : ", ") + registry::KeyPathText(root, "");
    return text;
}

// What a refused import left in the store: nothing, or the hives whose changes were written
// before another hive's could not be (a full disk).
std::string WhatChanged(const std::vector<RegistryChange>& changes, const std::vector<HKEY>& changed) {
    if (changed.empty())
        return "nothing was changed";
    // Collects each root that has changes in the file but is not among the changed ones, once
    // each. Changes under roots A, B, B with only A written give B a single time.
    std::vector<HKEY> unchanged;
    for (const RegistryChange& change : changes)
        if (std::find(changed.begin(), changed.end(), change.root) == changed.end() &&
            std::find(unchanged.begin(), unchanged.end(), change.root) == unchanged.end())
            unchanged.push_back(change.root);
    // Ordered by handle value, so the message does not depend on the order of the keys in the
    // file.
    std::sort(unchanged.begin(), unchanged.end());
    return "the changes to " + RootList(changed) + " were made, those to " + RootList(unchanged) +
           " were not";
}

// The file's bytes; a read that fails part-way says why instead of throwing.
bool ReadWholeFile(const std::string& name, std::string& text, std::string& error) {
    // Binary mode hands the bytes over unaltered, which UTF-16LE text needs: a line-end conversion
    // would shift its two-byte units.
    std::ifstream file(name, std::ios::binary);
    if (!file) {
        // errno is read at once, before another library call can replace it.
        error = std::strerror(errno);
        return false;
    }
    try {
        // These iterators read the stream's buffer directly, past the handling that turns an
        // exception into a stream state. An exception from a failed read therefore arrives here
        // and is caught below.
        text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    } catch (const std::ios_base::failure&) {
        error = std::strerror(errno);
        return false;
    }
    if (file.bad()) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}

// The text is parsed to its end before the store is asked for anything, and the changes then go
// over in one call. A syntax error on the last line is thus found while nothing has been applied.
int Import(const std::vector<std::string>& args, const CtlArgs& /*options*/, platform::CorePlatform& machine,
           CtlIo& io) {
    if (args.size() != 1)
        return Usage(io, "import takes one FILE", kImportHelp);
    const std::string& name = args[0];
    std::string text;
    if (name == "-") {
        text.assign(std::istreambuf_iterator<char>(io.in), std::istreambuf_iterator<char>());
    } else {
        std::error_code ec;
        // A folder can be opened for reading on POSIX systems and fails only later, so it is told
        // apart here with plainer words. With an error code the test does not throw; a path that
        // cannot be examined counts as no folder, and ReadWholeFile then says what is wrong.
        if (std::filesystem::is_directory(name, ec))
            return Fail(io, "cannot read " + name + ": it is a folder, not a .reg file");
        std::string error;
        if (!ReadWholeFile(name, text, error))
            return Fail(io, "cannot read " + name + ": " + error);
    }
    const registry::ParsedRegFile parsed = registry::ParseRegFile(text);
    if (!parsed.ok())
        return Fail(io, name + ": line " + std::to_string(parsed.errorLine) + ": " + parsed.error +
                            "; nothing was changed");
    // Both are filled in by ApplyChanges when it refuses: the index of the change that failed, and
    // the roots whose changes were already written.
    std::size_t failedAt = 0;
    std::vector<HKEY> changed;
    const long code = machine.registry().ApplyChanges(parsed.changes, failedAt, changed);
    if (code == ERROR_SUCCESS)
        return kExitOk;
    const std::string where =
        failedAt < parsed.lines.size() ? "line " + std::to_string(parsed.lines[failedAt]) + ": " : "";
    return Fail(io, name + ": " + where + CodeText(code) + "; " + WhatChanged(parsed.changes, changed));
}

// ---- get ---------------------------------------------------------------------------------------

void PrintData(std::uint32_t type, const std::vector<std::uint8_t>& data, std::ostream& out) {
    // Writes by length, not up to a zero byte, so a zero inside a string does not cut the output
    // short.
    const auto text = [&](std::size_t from, std::size_t to) {
        out.write(reinterpret_cast<const char*>(data.data()) + from, static_cast<std::streamsize>(to - from));
    };
    if ((type == REG_SZ || type == REG_EXPAND_SZ) && !data.empty()) {
        // One closing zero byte belongs to the storage and not to the text: 61 62 00 prints ab,
        // and 61 62 without it prints the same. The emptiness test above protects data.back(); a
        // string value with no bytes falls to the last branch and prints a bare line end.
        text(0, data.back() == 0 ? data.size() - 1 : data.size());
        out << '\n';
    } else if (type == REG_DWORD && data.size() == 4) {
        // The lowest byte is stored first, so 02 01 00 00 prints 258. Each byte is widened to 32
        // unsigned bits before its shift, as a plain int could not hold a high byte moved up by
        // 24. A dword of any other length is printed as hex.
        out << (std::uint32_t{data[0]} | std::uint32_t{data[1]} << 8 | std::uint32_t{data[2]} << 16 |
                std::uint32_t{data[3]} << 24)
            << '\n';
    } else if (type == REG_MULTI_SZ) {
        std::size_t start = 0;
        // Each zero byte ends one string. 61 00 62 63 00 00 prints a and bc, then stops at the
        // last zero, where i equals start. A list holding only that closing zero prints nothing.
        for (std::size_t i = 0; i < data.size(); ++i) {
            if (data[i] != 0)
                continue;
            if (i == start)
                break; // the empty string that ends the list
            text(start, i);
            out << '\n';
            start = i + 1;
        }
    } else {
        out << HexList(data) << '\n';
    }
}

int Get(const std::vector<std::string>& args, const CtlArgs& /*options*/, platform::CorePlatform& machine,
        CtlIo& io) {
    if (args.size() != 2)
        return Usage(io, "get takes KEY and VALUE", kGetHelp);
    int status = kExitOk;
    const std::optional<KeyPath> key = ReadKey(io, args[0], kGetHelp, status);
    if (!key)
        return status;
    const std::string path = registry::KeyPathText(key->root, key->subKey);
    RegistryApi& registry = machine.registry();
    HKEY handle = 0;
    // Opened, not created, so asking for a missing key reports it and leaves the store as it was.
    long code = registry.RegOpenKeyEx(key->root, key->subKey, KEY_READ, handle);
    if (code != ERROR_SUCCESS)
        return Fail(io, path + ": " + CodeText(code));
    std::uint32_t type = 0, size = 0;
    std::vector<std::uint8_t> data;
    // The first call offers no room and learns the length: ERROR_MORE_DATA means size now holds
    // it, and the second call offers that much. A value without data succeeds at once and needs no
    // second call.
    code = registry.RegQueryValueEx(handle, args[1], type, data, 0, size);
    if (code == ERROR_MORE_DATA)
        code = registry.RegQueryValueEx(handle, args[1], type, data, size, size);
    // Closed before the result is looked at, so the handle is released on success and on failure
    // alike.
    registry.RegCloseKey(handle);
    if (code != ERROR_SUCCESS)
        return Fail(io, path + ": value \"" + args[1] + "\": " + CodeText(code));
    PrintData(type, data, io.out);
    return kExitOk;
}

// ---- set ---------------------------------------------------------------------------------------

const std::map<std::string, std::uint32_t> kKinds = {
    {"sz", REG_SZ},         {"expand_sz", REG_EXPAND_SZ}, {"dword", REG_DWORD},
    {"binary", REG_BINARY}, {"multi_sz", REG_MULTI_SZ},
};

// Gives the bytes as the store keeps them, or nothing with the reason in error. Every kind but
// multi_sz reads values.front(), so at least one value must be passed; Set's count check sees to
// that.
std::optional<std::vector<std::uint8_t>> Encode(std::uint32_t type, const std::vector<std::string>& values,
                                                std::string& error) {
    std::vector<std::uint8_t> data;
    if (type == REG_MULTI_SZ) {
        for (const std::string& value : values) {
            if (value.empty()) {
                error = "a multi_sz string cannot be empty: it would end the list";
                return std::nullopt;
            }
            data.insert(data.end(), value.begin(), value.end());
            data.push_back(0);
        }
        // The extra zero closes the list: a and bc become 61 00 62 63 00 00, and no strings at all
        // become a single 00. PrintData relies on this layout.
        data.push_back(0);
        return data;
    }
    const std::string& value = values.front();
    if (type == REG_SZ || type == REG_EXPAND_SZ) {
        data.assign(value.begin(), value.end());
        // The closing zero is part of the stored data, so ab takes three bytes.
        data.push_back(0);
    } else if (type == REG_DWORD) {
        // from_chars does not take a 0x prefix even in base 16, so it is stepped over by hand:
        // 0x10 gives 16, while 10 gives 10.
        const bool hex = value.rfind("0x", 0) == 0 || value.rfind("0X", 0) == 0;
        const char* first = value.data() + (hex ? 2 : 0);
        const char* last = value.data() + value.size();
        std::uint32_t number = 0;
        const auto [end, ec] = std::from_chars(first, last, number, hex ? 16 : 10);
        // A bare 0x leaves nothing to read, 4294967296 does not fit and sets ec, and 12x stops
        // before its end. A minus sign is refused too, because from_chars takes none for an
        // unsigned type.
        if (first == last || ec != std::errc() || end != last) {
            error = "a dword is a number from 0 to 4294967295, decimal or 0x hex";
            return std::nullopt;
        }
        // Lowest byte first, whatever the machine's own order: 258 becomes 02 01 00 00, which
        // PrintData puts together again.
        for (int shift = 0; shift < 32; shift += 8)
            data.push_back(static_cast<std::uint8_t>(number >> shift));
    } else {
        std::string digits;
        // Commas and blanks are dropped wherever they stand, so 01,ff,20 and 01 ff 20 and 01ff20
        // give the same three bytes. An empty DATA gives a value with no bytes.
        for (const char c : value)
            if (c != ',' && c != ' ')
                digits += c;
        for (std::size_t i = 0; i < digits.size(); i += 2) {
            std::uint8_t byte = 0;
            // The end is clipped so that an odd count is not read past the text. The last pair of
            // 01f is then one digit short, fails the comparison with i + 2 and is refused, rather
            // than being taken as 0f.
            const char* last = digits.data() + std::min(i + 2, digits.size());
            const auto [end, ec] = std::from_chars(digits.data() + i, last, byte, 16);
            if (ec != std::errc() || end != last || last != digits.data() + i + 2) {
                error = "binary data is hex bytes of two digits, such as 01,ff,20";
                return std::nullopt;
            }
            data.push_back(byte);
        }
    }
    return data;
}

int Set(const std::vector<std::string>& words, const CtlArgs& options, platform::CorePlatform& machine,
        CtlIo& io) {
    const std::optional<std::string> kind = options.Value("--type");
    // Without --type the kind is sz, which the table holds. A failed search therefore means that a
    // kind was given, and *kind can be read for the message.
    const auto found = kKinds.find(kind.value_or("sz"));
    if (found == kKinds.end())
        return Usage(io, "set: unknown kind \"" + *kind + "\"", kSetHelp);
    const std::uint32_t type = found->second;
    // A multi_sz may have no strings, so KEY and VALUE are enough for it. The other kinds need
    // exactly one DATA, which is also what lets Encode read the first value without checking.
    if (words.size() < 2 || (type != REG_MULTI_SZ && words.size() != 3))
        return Usage(io,
                     type == REG_MULTI_SZ ? "set takes KEY, VALUE and the strings"
                                          : "set takes KEY, VALUE and one DATA",
                     kSetHelp);
    int status = kExitOk;
    const std::optional<KeyPath> key = ReadKey(io, words[0], kSetHelp, status);
    if (!key)
        return status;
    std::string error;
    // Everything from the third word on is data. It is encoded before the key is opened or
    // created, so DATA that does not read leaves no new key behind.
    const auto data = Encode(type, {words.begin() + 2, words.end()}, error);
    if (!data)
        return Usage(io, "set: " + error, kSetHelp);
    HKEY handle = 0;
    const std::string path = registry::KeyPathText(key->root, key->subKey);
    RegistryApi& registry = machine.registry();
    // Opens the key, or creates it when it is missing, so Set needs no separate test for whether
    // it exists. Only write access is asked for, as nothing is read back.
    long code = registry.RegCreateKeyEx(key->root, key->subKey, REG_OPTION_NON_VOLATILE, KEY_WRITE, handle);
    if (code != ERROR_SUCCESS)
        return Fail(io, path + ": " + CodeText(code));
    code = registry.RegSetValueEx(handle, words[1], type, *data);
    // As in Get, the handle is released before the result decides what is reported.
    registry.RegCloseKey(handle);
    if (code != ERROR_SUCCESS)
        return Fail(io, path + ": value \"" + words[1] + "\": " + CodeText(code));
    return kExitOk;
}

} // namespace

// The first word picks the verb's help. No word, or one that is not a verb, gives the general text
// and still kExitOk. The names repeat those in RunReg's table, so a new verb has to be added to
// both.
int WriteRegHelp(const std::vector<std::string>& args, CtlIo& io) {
    const std::map<std::string, const char*> verbs = {
        {"export", kExportHelp}, {"import", kImportHelp}, {"get", kGetHelp}, {"set", kSetHelp}};
    const auto verb = args.empty() ? verbs.end() : verbs.find(args[0]);
    if (verb == verbs.end())
        io.out << kRegUsage << '\n' << kRegHelp;
    else
        io.out << verb->second;
    return kExitOk;
}

int RunReg(const std::vector<std::string>& args, platform::CorePlatform& platform, CtlIo& io) {
    if (args.empty())
        return Usage(io, "reg needs a verb", kRegUsage);
    const std::string& verb = args[0];
    using Verb = int (*)(const std::vector<std::string>&, const CtlArgs&, platform::CorePlatform&, CtlIo&);
    // Pairs each verb's function with its help, so one search gives both. All the functions share
    // one signature, which is why Import and Get accept options they do not use.
    static const std::map<std::string, std::pair<Verb, const char*>> kVerbs = {
        {"export", {Export, kExportHelp}},
        {"import", {Import, kImportHelp}},
        {"get", {Get, kGetHelp}},
        {"set", {Set, kSetHelp}},
    };
    const auto found = kVerbs.find(verb);
    if (found == kVerbs.end())
        return Usage(io, "reg: unknown verb \"" + verb + "\"", kRegUsage);
    const char* help = found->second.second;
    // Options anywhere before "--"; "-" alone is a FILE (standard input or output).
    const CtlArgs parsed =
        ParseCtlArgs({args.begin() + 1, args.end()},
                     verb == "export" ? std::set<std::string>{"--version5"} : std::set<std::string>{},
                     verb == "set" ? std::set<std::string>{"--type"} : std::set<std::string>{});
    // Which options are known depends on the verb: --version5 belongs to export and --type to set.
    // The verb is looked up before its options are parsed, so a mistake in them is answered with
    // that verb's own help.
    if (!parsed.error.empty())
        return Usage(io, verb + ": " + parsed.error, help);
    // Each verb asks for the store once its own line reads.
    return found->second.first(parsed.operands, parsed, platform, io);
}

} // namespace quenvary::ctl
