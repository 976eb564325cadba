// SPDX-License-Identifier: GPL-3.0-or-later
#include "registry/RegFile.h"

#include "registry/RegistryAccess.h"
#include "support/Utf8.h"

#include <array>

namespace quenvary::registry {

using platform::RegistryChange;
using namespace platform; // the Windows names: REG_SZ, ERROR_SUCCESS, KEY_READ

namespace {

// Converts between registry keys and .reg text in both directions. For writing, ExportKey walks a
// key tree and passes keys and values to RegFileWriter, which picks a quoted, dword or hex form
// for each value and encodes the lines for the file's version. For reading, UTF-16 input is first
// brought to UTF-8, then Reader turns the lines into an ordered list of RegistryChange records
// without touching the registry. Both directions share the headers and the escape rules, so a
// change to what is written needs its match in the reader.
constexpr char kHeader[] = "REGEDIT4";
constexpr char kHeader5[] = "Windows Registry Editor Version 5.00";
// Neither byte is zero, so the array works as a C string of length two, both when streamed and
// when compared with a string_view.
constexpr char kUtf16Mark[] = "\xFF\xFE";
// Counted in bytes after the % escapes are decoded. The error text in ParseKeyPath repeats the
// number, so the two change together.
constexpr std::size_t kMaxKeyNameLength = 255;
// regedit wraps hex data before the 80th column.
constexpr std::size_t kHexLineWidth = 76;
constexpr char kDigits[] = "0123456789abcdef";

struct ShortRoot {
    const char* name;
    HKEY root;
};
// Names must be in capitals, since ParseKeyPath compares them with the capitalised input. They are
// accepted on reading; KeyPathText writes the name that RegistryAccess gives.
constexpr std::array<ShortRoot, 4> kShortRoots = {{
    {"HKCU", HKEY_CURRENT_USER},
    {"HKLM", HKEY_LOCAL_MACHINE},
    {"HKCR", HKEY_CLASSES_ROOT},
    {"HKU", HKEY_USERS},
}};

// Gives -1 for anything that is not a hex digit; callers test for that before they compute with
// the result.
int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The parameter is unsigned so that bytes from 0x80 up, which may be negative as plain char, do
// not pass for controls.
bool IsControl(unsigned char c) {
    return c < 0x20 || c == 0x7F;
}

// Calls plain(part) for each run of text that may stand as it is and escape(byte) for each byte
// that may not: controls (tab too, unless tabPlain) and bytes that are not UTF-8.
template <typename Plain, typename Escape>
void SplitText(std::string_view text, bool tabPlain, Plain&& plain, Escape&& escape) {
    // plain gets one whole UTF-8 character per call, which is why the callers can compare part
    // with a single character such as "%". A bad byte moves the loop on by one, so the text after
    // it is still read.
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const std::size_t length = support::Utf8SequenceLength(text, i);
        if (length == 0 || (IsControl(c) && !(tabPlain && c == '\t'))) {
            escape(c);
            ++i;
        } else {
            plain(text.substr(i, length));
            i += length;
        }
    }
}

std::string HexByte(unsigned char byte) {
    return {kDigits[byte >> 4], kDigits[byte & 0xF]};
}

// The % itself must be escaped, or a key named "a%41" would be read back as "aA"; it is written as
// "a%2541". A tab is escaped here as well.
std::string EscapedKeyName(std::string_view name) {
    std::string escaped;
    SplitText(
        name, false,
        [&](std::string_view part) {
            if (part == "%")
                escaped += "%25";
            else
                escaped.append(part);
        },
        [&](unsigned char byte) {
            escaped += '%';
            escaped += HexByte(byte);
        });
    return escaped;
}

// Backslash and quote get a backslash before them, and bytes that cannot stand in the text become
// \x and two digits, which Unquote turns back. A tab stays as it is.
std::string Quoted(std::string_view text) {
    std::string quoted = "\"";
    SplitText(
        text, true,
        [&](std::string_view part) {
            if (part == "\\" || part == "\"")
                quoted += '\\';
            quoted.append(part);
        },
        [&](unsigned char byte) {
            quoted += "\\x";
            quoted += HexByte(byte);
        });
    quoted += '"';
    return quoted;
}

// A string value regedit's quoted form gives back exactly: one line of plain text and its NUL.
bool QuotableString(const std::vector<std::uint8_t>& data) {
    // Without the final NUL the quoted form would not be exact, because the reader adds one to
    // each quoted text. A NUL further inside counts as a control, so such data goes to the hex
    // form as well.
    if (data.empty() || data.back() != 0)
        return false;
    const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size() - 1);
    bool plain = true;
    SplitText(
        text, true, [](std::string_view) {}, [&](unsigned char) { plain = false; });
    return plain;
}

// The kinds whose data is text: in a version 5 file their hex data is UTF-16LE.
bool TextKind(std::uint32_t type) {
    return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

std::string HexType(std::uint32_t type) {
    std::string digits;
    // The loop runs at least once, so kind 0 gives "0" and not an empty text. Digits are put in
    // front, the lowest first: 0x12 gives "2", then "12".
    do {
        digits.insert(digits.begin(), kDigits[type & 0xF]);
        type >>= 4;
    } while (type != 0);
    return digits;
}

} // namespace

// ---- key paths ---------------------------------------------------------------------------------

std::optional<KeyPath> ParseKeyPath(std::string_view text, std::string& error) {
    const std::size_t slash = text.find('\\');
    const std::string rootName(text.substr(0, slash));
    // Root names in any case, as regedit takes them.
    std::string upper = rootName;
    // Changes ASCII letters by hand, so the result does not depend on the C locale.
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    KeyPath path;
    path.root = RegistryAccess::RootKeyFromName(upper);
    // The short names are tried only while the full name has given no root.
    for (const ShortRoot& entry : kShortRoots)
        if (path.root == 0 && upper == entry.name)
            path.root = entry.root;
    if (path.root == 0) {
        error = "unknown root \"" + rootName + "\"";
        return std::nullopt;
    }
    std::string_view rest = slash == std::string_view::npos ? std::string_view() : text.substr(slash + 1);
    if (!rest.empty() && rest.back() == '\\')
        rest.remove_suffix(1);
    // "HKCU" and "HKCU\" both name the root itself. "HKCU\\" also leaves rest empty here, but
    // falls through to the loop and is refused for its empty key name.
    if (rest.empty() && (slash == std::string_view::npos || slash + 1 == text.size()))
        return path;
    // Takes one name per round and decodes it after the split, so an escape can never act as a
    // separator.
    while (true) {
        const std::size_t end = rest.find('\\');
        const std::string_view escaped = rest.substr(0, end);
        std::string name;
        for (std::size_t i = 0; i < escaped.size(); ++i) {
            // A '%' not followed by two hex digits is itself.
            if (escaped[i] == '%' && i + 2 < escaped.size() && HexDigit(escaped[i + 1]) >= 0 &&
                HexDigit(escaped[i + 2]) >= 0) {
                name += static_cast<char>(HexDigit(escaped[i + 1]) * 16 + HexDigit(escaped[i + 2]));
                i += 2;
            } else {
                name += escaped[i];
            }
        }
        if (name.empty()) {
            error = "an empty key name";
            return std::nullopt;
        }
        // An escape such as %5c can produce these bytes. In subKey a backslash separates names, so
        // a decoded one would silently name a different key.
        if (name.find('\\') != std::string::npos || name.find('\0') != std::string::npos) {
            error = "a key name cannot hold a backslash or a NUL byte";
            return std::nullopt;
        }
        if (name.size() > kMaxKeyNameLength) {
            error = "a key name longer than 255 bytes";
            return std::nullopt;
        }
        if (!path.subKey.empty())
            path.subKey += '\\';
        path.subKey += name;
        if (end == std::string_view::npos)
            break;
        rest.remove_prefix(end + 1);
    }
    return path;
}

// The reverse of ParseKeyPath: each name is escaped on its own and the separators stay plain. An
// empty subKey gives the root name alone.
std::string KeyPathText(HKEY root, std::string_view subKey) {
    std::string text = RegistryAccess::NameOfRoot(root);
    while (!subKey.empty()) {
        const std::size_t end = subKey.find('\\');
        text += '\\';
        text += EscapedKeyName(subKey.substr(0, end));
        subKey = end == std::string_view::npos ? std::string_view() : subKey.substr(end + 1);
    }
    return text;
}

// ---- writing -----------------------------------------------------------------------------------

RegFileWriter::RegFileWriter(std::ostream& out, RegFileForm form) : out_(out), form_(form) {
    // The mark goes straight to the stream, because Put would convert its bytes as if they were
    // text.
    if (form_ == RegFileForm::Version5)
        out_ << kUtf16Mark;
    Put(form_ == RegFileForm::Version5 ? kHeader5 : kHeader);
    Put("");
}

void RegFileWriter::Put(std::string_view line) {
    if (form_ == RegFileForm::Regedit4)
        out_ << line << '\n';
    else // every line is UTF-8: what is not is escaped
        out_ << support::Utf8ToUtf16Le(std::string(line) + "\r\n");
}

void RegFileWriter::Key(HKEY root, std::string_view subKey) {
    // The first section needs no empty line of its own; the constructor has already written one
    // after the header.
    if (sectionOpen_)
        Put("");
    Put('[' + KeyPathText(root, subKey) + ']');
    sectionOpen_ = true;
}

// Tries the readable forms first and falls back to hex, which can hold data of any kind and
// length. The order matters: a REG_SZ that fails QuotableString and a REG_DWORD that is not four
// bytes long must reach the hex form to keep their bytes.
void RegFileWriter::Value(std::string_view name, std::uint32_t type, const std::vector<std::uint8_t>& data) {
    // An empty name is the key's default value, written as @.
    std::string line = name.empty() ? "@=" : Quoted(name) + "=";
    if (type == REG_SZ && QuotableString(data)) {
        Put(line + Quoted(std::string_view(reinterpret_cast<const char*>(data.data()), data.size() - 1)));
        return;
    }
    if (type == REG_DWORD && data.size() == 4) {
        line += "dword:";
        // The data is little-endian and the text has the highest digit first: bytes 04 01 00 00
        // give dword:00000104.
        for (std::size_t i = 4; i > 0; --i)
            line += HexByte(data[i - 1]);
        Put(line);
        return;
    }
    // Text is held as UTF-8 in memory, so it is widened before the bytes are printed: 61 00
    // becomes 61,00,00,00. Reader::Data undoes this for the same kinds, so both sides must use
    // TextKind.
    if (form_ == RegFileForm::Version5 && TextKind(type)) {
        const std::string utf16 =
            support::Utf8ToUtf16Le(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
        Hex(std::move(line), type, {utf16.begin(), utf16.end()});
        return;
    }
    Hex(std::move(line), type, data);
}

// Writes the bytes with commas between them and breaks long data over several lines. Empty data
// gives the bare prefix, such as "hex:", which reads back as no bytes.
void RegFileWriter::Hex(std::string line, std::uint32_t type, const std::vector<std::uint8_t>& data) {
    line += type == REG_BINARY ? "hex:" : "hex(" + HexType(type) + "):";
    for (std::size_t i = 0; i < data.size(); ++i) {
        line += HexByte(data[i]);
        // Leaving before the comma keeps the last byte from being followed by a comma or an empty
        // continuation line.
        if (i + 1 == data.size())
            break;
        line += ',';
        // The test comes after each "xx,". A continuation line starts with 2 blanks and grows by
        // 3, so it breaks after 25 bytes at 77 characters, 78 with the backslash. A line opened by
        // a long value name breaks after its first byte.
        if (line.size() >= kHexLineWidth) {
            Put(line + '\\');
            line = "  ";
        }
    }
    Put(line);
}

void RegFileWriter::Finish() {
    Put("");
    out_.flush();
}

namespace {

// Writes the key and its values, then its subkeys one after another. The first error stops the
// walk and is returned; the sections written before it stay in the output.
long ExportKey(RegistryApi& registry, HKEY root, const std::string& subKey, RegFileWriter& writer) {
    HKEY key = 0;
    long code = registry.RegOpenKeyEx(root, subKey, KEY_READ, key);
    if (code != ERROR_SUCCESS)
        return code;
    writer.Key(root, subKey);
    std::vector<std::string> children;
    std::string name;
    std::uint32_t type = 0;
    std::vector<std::uint8_t> data;
    for (std::uint32_t i = 0; (code = registry.RegEnumValue(key, i, name, type, data)) == ERROR_SUCCESS; ++i)
        writer.Value(name, type, data);
    // ERROR_NO_MORE_ITEMS is the normal end of an enumeration. With another code the subkeys are
    // skipped, and that code is returned once the key is closed.
    if (code == ERROR_NO_MORE_ITEMS)
        for (std::uint32_t i = 0; (code = registry.RegEnumKeyEx(key, i, name)) == ERROR_SUCCESS; ++i)
            children.push_back(name);
    // The key is closed before the walk goes deeper, which is why the child names were collected
    // first: one handle is open at a time, however deep the tree.
    registry.RegCloseKey(key);
    if (code != ERROR_NO_MORE_ITEMS)
        return code;
    for (const std::string& child : children) {
        code = ExportKey(registry, root, subKey.empty() ? child : subKey + '\\' + child, writer);
        if (code != ERROR_SUCCESS)
            return code;
    }
    return ERROR_SUCCESS;
}

} // namespace

long ExportKeyTree(RegistryApi& registry, HKEY root, const std::string& subKey, std::ostream& out,
                   RegFileForm form) {
    RegFileWriter writer(out, form);
    const long code = ExportKey(registry, root, subKey, writer);
    // Runs after a failed walk too, so the stream is flushed and holds whatever was exported up to
    // the error.
    writer.Finish();
    return code;
}

// ---- reading -----------------------------------------------------------------------------------

namespace {

// The text is a view into the string that was split, so that string must outlive the line.
struct Line {
    std::size_t number = 0;
    std::string_view text;
};

// The text's lines, each without its line end and the spaces and tabs at its two ends.
std::vector<Line> SplitLines(std::string_view text) {
    // A UTF-8 byte order mark would otherwise stand before the header and make its comparison
    // fail.
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    std::vector<Line> lines;
    // Empty input still gives one empty line, because Reader takes the number of the last line
    // when it finds no header.
    for (std::size_t number = 1; !text.empty() || lines.empty(); ++number) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        const std::size_t first = line.find_first_not_of(" \t");
        // The CR of a CR LF end is trimmed here, so both line ends are read alike.
        const std::size_t last = line.find_last_not_of(" \t\r");
        line = first == std::string_view::npos || last == std::string_view::npos || last < first
                   ? std::string_view()
                   : line.substr(first, last - first + 1);
        lines.push_back({number, line});
        if (end == std::string_view::npos)
            break;
    }
    return lines;
}

// Thrown by the parsing helpers and caught in Reader::Read, which adds the line number; it does
// not leave that method.
struct Failure {
    std::string what;
};

// The quoted text at text[0]; pos is left after its closing quote.
std::string Unquote(std::string_view text, std::size_t& pos) {
    std::string out;
    for (pos = 1; pos < text.size(); ++pos) {
        const char c = text[pos];
        if (c == '"') {
            ++pos;
            return out;
        }
        if (c != '\\') {
            out += c;
            continue;
        }
        // A backslash as the very last character has nothing to escape, so the text counts as not
        // closed.
        if (pos + 1 >= text.size())
            break;
        const char next = text[++pos];
        if (next == '\\' || next == '"') {
            out += next;
        } else if (next == 'x' && pos + 2 < text.size() && HexDigit(text[pos + 1]) >= 0 &&
                   HexDigit(text[pos + 2]) >= 0) {
            out += static_cast<char>(HexDigit(text[pos + 1]) * 16 + HexDigit(text[pos + 2]));
            pos += 2;
        } else {
            // Unknown escapes are refused and not passed through: "C:\temp" with a single
            // backslash is an error, where dropping or keeping the backslash would be a guess.
            throw Failure{std::string("an unknown escape \\") + next + " in a quoted text"};
        }
    }
    throw Failure{"a quoted text is not closed"};
}

std::string_view TrimLeft(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    return first == std::string_view::npos ? std::string_view() : text.substr(first);
}

// Comma-separated bytes of one line of hex data; true when the line ends in '\' and the data
// goes on on the next line.
bool ReadHexLine(std::string_view text, std::vector<std::uint8_t>& data) {
    const bool more = !text.empty() && text.back() == '\\';
    if (more)
        text.remove_suffix(1);
    while (true) {
        text = TrimLeft(text);
        if (text.empty())
            return more;
        std::size_t digits = 0;
        // Counting stops at three digits, enough to tell "123" from a byte. One digit is accepted,
        // so "a" is 0x0a.
        while (digits < text.size() && digits < 3 && HexDigit(text[digits]) >= 0)
            ++digits;
        if (digits == 0 || digits > 2)
            throw Failure{"hex data must be bytes of two hex digits separated by commas"};
        data.push_back(static_cast<std::uint8_t>(digits == 1 ? HexDigit(text[0])
                                                             : HexDigit(text[0]) * 16 + HexDigit(text[1])));
        text = TrimLeft(text.substr(digits));
        // The line may end after a byte as well as after a comma, so "01,02" and "01,02," give the
        // same two bytes. Two commas in a row are refused, as no digit stands between them.
        if (text.empty())
            return more;
        if (text.front() != ',')
            throw Failure{"hex data must be bytes of two hex digits separated by commas"};
        text.remove_prefix(1);
    }
}

// Goes through the lines once, from the header down, and remembers the current section for the
// values below it. An object serves for one Read, since its members are not reset.
class Reader {
public:
    explicit Reader(std::string_view text) : lines_(SplitLines(text)) {}

    ParsedRegFile Read() {
        ParsedRegFile parsed;
        std::size_t i = 0;
        try {
            while (i < lines_.size() && lines_[i].text.empty())
                ++i;
            // The first line that is not empty must be a header, so a comment may not stand before
            // it.
            if (i == lines_.size() || (lines_[i].text != kHeader && lines_[i].text != kHeader5)) {
                line_ = i == lines_.size() ? lines_.back().number : lines_[i].number;
                throw Failure{std::string("the file does not start with ") + kHeader + " or " + kHeader5};
            }
            version5_ = lines_[i].text == kHeader5;
            for (++i; i < lines_.size(); ++i) {
                line_ = lines_[i].number;
                const std::string_view text = lines_[i].text;
                if (text.empty() || text.front() == ';')
                    continue;
                if (text.front() == '[')
                    Section(text, parsed);
                else if (text.front() == '"' || text.front() == '@')
                    ValueLine(i, parsed);
                else
                    throw Failure{"neither a [key] section nor a value"};
            }
        } catch (const Failure& failure) {
            // An error gives up the changes collected so far, so the caller gets the whole file or
            // none of it.
            return {{}, {}, line_, failure.what};
        }
        return parsed;
    }

private:
    // Keeps the two lists in step: lines[n] is the line that change n came from.
    static void Add(ParsedRegFile& parsed, RegistryChange change, std::size_t line) {
        parsed.changes.push_back(std::move(change));
        parsed.lines.push_back(line);
    }

    void Section(std::string_view text, ParsedRegFile& parsed) {
        // A lone "[" fails here as well, so the text below is at least two characters long and the
        // length cannot wrap round.
        if (text.back() != ']')
            throw Failure{"a key section must end with ]"};
        text = text.substr(1, text.size() - 2);
        const bool remove = !text.empty() && text.front() == '-';
        if (remove)
            text.remove_prefix(1);
        std::string error;
        const std::optional<KeyPath> path = ParseKeyPath(text, error);
        if (!path)
            throw Failure{error};
        if (remove && path->subKey.empty())
            throw Failure{"a whole root cannot be deleted"};
        RegistryChange change;
        change.kind = remove ? RegistryChange::Kind::DeleteKeyTree : RegistryChange::Kind::CreateKey;
        change.root = path->root;
        change.subKey = path->subKey;
        Add(parsed, std::move(change), line_);
        // A deleted key leaves no section open, so a value after it is an error and is not put
        // into the key of an earlier section.
        section_ = remove ? std::nullopt : path;
        sectionDeleted_ = remove;
    }

    // i is shared with the loop in Read: hex data that goes on over further lines moves it
    // forward, so those lines are not read again as values.
    void ValueLine(std::size_t& i, ParsedRegFile& parsed) {
        const std::string_view text = lines_[i].text;
        const std::size_t start = line_; // hex data may go on over the lines after it
        if (!section_)
            throw Failure{sectionDeleted_ ? "a value in a section that deletes its key"
                                          : "a value before the first [key] section"};
        RegistryChange change;
        change.root = section_->root;
        change.subKey = section_->subKey;
        // For @ the name stays empty and the rest starts after that one character; a quoted name
        // moves pos past its closing quote.
        std::size_t pos = 1;
        if (text.front() == '"') {
            change.valueName = Unquote(text, pos);
            if (change.valueName.find('\0') != std::string::npos)
                throw Failure{"a value name cannot hold a NUL byte"};
        }
        std::string_view rest = TrimLeft(text.substr(pos));
        if (rest.empty() || rest.front() != '=')
            throw Failure{"a value name must be followed by ="};
        rest = TrimLeft(rest.substr(1));
        if (rest == "-") {
            change.kind = RegistryChange::Kind::DeleteValue;
        } else {
            change.kind = RegistryChange::Kind::SetValue;
            Data(rest, i, change);
        }
        // Uses the first line of the value, since line_ may by now stand on a later line of its
        // hex data. Errors use line_ and so name the line they occur on.
        Add(parsed, std::move(change), start);
    }

    void Data(std::string_view rest, std::size_t& i, RegistryChange& change) {
        if (!rest.empty() && rest.front() == '"') {
            std::size_t pos = 0;
            const std::string text = Unquote(rest, pos);
            if (!TrimLeft(rest.substr(pos)).empty())
                throw Failure{"text after the closing quote"};
            change.type = REG_SZ;
            change.data.assign(text.begin(), text.end());
            // The file does not show the NUL that ends a string in the registry; QuotableString
            // made sure of it on writing.
            change.data.push_back(0);
            return;
        }
        if (rest.substr(0, 6) == "dword:") {
            const std::string_view digits = rest.substr(6);
            // Eight digits fill 32 bits exactly, so the shifts below cannot lose any.
            if (digits.empty() || digits.size() > 8)
                throw Failure{"a dword must be one to eight hex digits"};
            std::uint32_t number = 0;
            for (const char c : digits) {
                if (HexDigit(c) < 0)
                    throw Failure{"a dword must be one to eight hex digits"};
                number = number << 4 | static_cast<std::uint32_t>(HexDigit(c));
            }
            change.type = REG_DWORD;
            // Stores the lowest byte first: dword:104 becomes 04 01 00 00.
            for (int shift = 0; shift < 32; shift += 8)
                change.data.push_back(static_cast<std::uint8_t>(number >> shift));
            return;
        }
        change.type = HexKind(rest);
        bool more = ReadHexLine(rest, change.data);
        while (more) {
            if (i + 1 >= lines_.size())
                throw Failure{"hex data ends in \\ but no line follows"};
            // line_ moves along with i, so an error in a continuation line is reported there.
            line_ = lines_[++i].number;
            more = ReadHexLine(lines_[i].text, change.data);
        }
        // Converted only when all lines are joined, because a line may break between the two bytes
        // of a UTF-16 unit.
        if (version5_ && TextKind(change.type))
            change.data = FromUtf16(change.type, change.data);
    }

    static std::vector<std::uint8_t> FromUtf16(std::uint32_t type, const std::vector<std::uint8_t>& data) {
        std::size_t badUnit = 0;
        const std::optional<std::string> text =
            support::Utf16LeToUtf8({reinterpret_cast<const char*>(data.data()), data.size()}, badUnit);
        // A bad unit at size / 2 lies after the last whole unit: 5 bytes hold units 0 and 1, so 2
        // means the odd byte at the end.
        if (!text)
            throw Failure{"the data of hex(" + HexType(type) +
                          ") in a version 5 file must be UTF-16 text: it holds " +
                          (badUnit == data.size() / 2 ? "an odd number of bytes" : "a lone surrogate")};
        return {text->begin(), text->end()};
    }

    // The kind of "hex:" or "hex(N):"; rest is left at the data.
    static std::uint32_t HexKind(std::string_view& rest) {
        if (rest.substr(0, 4) == "hex:") {
            rest.remove_prefix(4);
            return REG_BINARY;
        }
        if (rest.substr(0, 4) != "hex(")
            throw Failure{"data must be \"text\", dword:, hex: or hex(kind):"};
        const std::size_t close = rest.find("):");
        // Without "):" the digits are left empty and refused below, so close is a real position
        // when the prefix is removed. In "hex(2):" it is 5, which gives one digit.
        const std::string_view digits = rest.substr(4, close == std::string_view::npos ? 0 : close - 4);
        if (digits.empty() || digits.size() > 8)
            throw Failure{"the kind in hex(kind): must be one to eight hex digits"};
        std::uint32_t type = 0;
        for (const char c : digits) {
            if (HexDigit(c) < 0)
                throw Failure{"the kind in hex(kind): must be one to eight hex digits"};
            type = type << 4 | static_cast<std::uint32_t>(HexDigit(c));
        }
        rest.remove_prefix(close + 2);
        return type;
    }

    std::vector<Line> lines_;
    std::size_t line_ = 1;
    // The key that values go to; empty before the first section and after a deleting one.
    // sectionDeleted_ tells the two apart for the error text.
    std::optional<KeyPath> section_;
    bool sectionDeleted_ = false;
    bool version5_ = false;
};

// Windows writes UTF-16LE with its byte order mark; a file without the mark is UTF-16LE when
// its first character is ASCII in UTF-16LE, as the first line of a .reg file is.
bool IsUtf16(std::string_view file) {
    return file.substr(0, 2) == kUtf16Mark || (file.size() >= 2 && file[0] != 0 && file[1] == 0);
}

// The line of the file's UTF-16 unit.
std::size_t LineOfUnit(std::string_view utf16le, std::size_t unit) {
    std::size_t line = 1;
    // The second condition keeps the loop off the half unit at the end of a file with an odd
    // number of bytes.
    for (std::size_t i = 0; i < unit && 2 * i + 1 < utf16le.size(); ++i)
        if (utf16le[2 * i] == '\n' && utf16le[2 * i + 1] == 0)
            ++line;
    return line;
}

} // namespace

ParsedRegFile ParseRegFile(std::string_view file) {
    if (!IsUtf16(file))
        return Reader(file).Read();
    if (file.substr(0, 2) == kUtf16Mark)
        file.remove_prefix(2);
    std::size_t badUnit = 0;
    const std::optional<std::string> text = support::Utf16LeToUtf8(file, badUnit);
    // Reader never sees this text, so the line is counted in the UTF-16 bytes themselves.
    if (!text)
        return {{},
                {},
                LineOfUnit(file, badUnit),
                badUnit == file.size() / 2 ? "the file ends in half a UTF-16 character"
                                           : "the UTF-16 text holds a lone surrogate"};
    // The lines inside Reader point into text, which lives until Read has returned.
    return Reader(*text).Read();
}

} // namespace quenvary::registry
