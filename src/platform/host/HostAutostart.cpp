// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/host/HostAutostart.h"
#include "platform/host/HostEnvironment.h"

#include "platform/host/PrivateFiles.h"

#include <QByteArray>
#include <QString>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace quenvary::platform::host {

namespace {

// Decodes the bytes and encodes them again: bytes that are not valid UTF-8 decode to replacement
// characters, so the result differs from the input.
bool IsUtf8(const std::string& text) {
    const QByteArray bytes(text.data(), static_cast<qsizetype>(text.size()));
    return QString::fromUtf8(bytes).toUtf8() == bytes;
}

bool NeedsQuotes(const std::string& argument) {
    // An empty argument has to be written as a pair of quotes, or it would vanish from the command
    // line.
    if (argument.empty())
        return true;
    for (char c : argument)
        if (std::string_view(" \t\n\"'\\><~|&;$*?#()`").find(c) != std::string_view::npos)
            return true;
    return false;
}

// One argument of the Exec key. Quoting escapes " ` $ \ with a backslash; then the string
// rules of the file double every backslash; % stands for a field code, so it is doubled.
std::optional<std::string> ExecArgument(const std::string& argument) {
    if (!IsUtf8(argument))
        return std::nullopt;
    // Decided on the raw text. Each character that gets a backslash for quoting is also in the
    // list of NeedsQuotes, so such escapes stand only inside quotes: a$b becomes "a\\$b".
    const bool quoted = NeedsQuotes(argument);
    std::string out = quoted ? "\"" : "";
    for (char c : argument) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"':
        case '`':
        case '$':
            out += "\\\\";
            out += c;
            break;
        case '\\':
            // One backslash becomes two by quoting, and four by the string rules.
            out += "\\\\\\\\";
            break;
        case '%':
            out += "%%";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            // Tested as unsigned: where char is signed, the bytes of a multi-byte UTF-8 character
            // are negative and would be refused here as control characters.
            if (byte < 0x20 || byte == 0x7f)
                return std::nullopt;
            out += c;
        }
    }
    if (quoted)
        out += '"';
    return out;
}

} // namespace

HostAutostart::HostAutostart(std::string executablePath) : executablePath_(std::move(executablePath)) {}

std::string HostAutostart::ExecutablePath() const {
    if (!executablePath_.empty())
        return executablePath_;
    return ReadLinkAt(AT_FDCWD, "/proc/self/exe").value_or(std::string());
}

std::string HostAutostart::ExecutableName() {
    const std::string path = ExecutablePath();
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string HostAutostart::EntryPath() {
    const std::string config = BaseFolder("XDG_CONFIG_HOME", "/.config");
    // An empty folder stays an empty path, which EnableAutostart and DisableAutostart test for;
    // appending to it would name a file under the root folder.
    return config.empty() ? std::string() : config + "/autostart/quenvary.desktop";
}

std::string HostAutostart::CommandFor(const std::string& executablePath) {
    const std::filesystem::path program(executablePath);
    const std::filesystem::path folder = program.parent_path();
    // For example, /usr/lib/quenvary/quenvary passes and gives /usr/bin/quenvary below;
    // /opt/quenvary/quenvary is returned unchanged.
    if (folder.filename() != "quenvary" || folder.parent_path().filename() != "lib")
        return executablePath;
    const std::filesystem::path command = folder.parent_path().parent_path() / "bin" / program.filename();
    // Only the program's own link counts: another file of that name starts something else.
    std::error_code ec;
    // The comparison follows links and, given ec, returns false instead of throwing when the
    // command is missing, so the executable's own path is used then.
    return std::filesystem::equivalent(command, program, ec) ? command.string() : executablePath;
}

std::optional<std::string> HostAutostart::DesktopEntryText(const std::string& executablePath,
                                                           const std::string& argument) {
    const auto program = ExecArgument(executablePath);
    const auto switchText = ExecArgument(argument);
    // An empty path needs its own test, as ExecArgument turns it into a pair of quotes; an empty
    // argument is allowed.
    if (executablePath.empty() || !program || !switchText)
        return std::nullopt;
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Quenvary\n"
           "Comment=Memory optimizer and process manager\n"
           "Icon=quenvary\n"
           "Exec=" +
           *program + " " + *switchText +
           "\n"
           "Terminal=false\n";
}

bool HostAutostart::EnableAutostart(const std::string& argument) {
    const std::string path = EntryPath();
    const auto text = DesktopEntryText(CommandFor(ExecutablePath()), argument);
    if (path.empty() || !text)
        return false;
    return ReplaceFileContent(path, *text, 0644, std::nullopt, MissingFolders::MakePrivate);
}

bool HostAutostart::DisableAutostart() {
    const std::string path = EntryPath();
    if (path.empty())
        return true;
    // An entry that is already gone counts as success, so a second call also returns true.
    return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

} // namespace quenvary::platform::host
