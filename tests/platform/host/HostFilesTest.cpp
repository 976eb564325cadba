// SPDX-License-Identifier: GPL-3.0-or-later
#include "HostTestSupport.h"

#include "platform/host/HostFiles.h"
#include "platform/host/HostShell.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

namespace quenvary::platform::host {
namespace {

namespace fs = std::filesystem;
using hosttest::ReadWhole;
using hosttest::ScratchFolder;
using hosttest::WriteWhole;

// Exercises HostFiles and HostShell against real files, links and processes. The file tests check
// which paths count as existing files and how WritePrivateProfileString changes one entry, keeps
// everything else and leaves the old file whole when it fails; Entries lists a folder to show that
// no scratch file stays behind. The shell tests give HostShell a small script as its opener, which
// records its arguments in files. Since that script runs as a process of its own, they wait for
// its records before they compare them.
std::vector<std::string> Entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // directory_iterator promises no order, and the tests compare the whole list.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(HostFiles, FileExistsFindsEntriesThatAreNotFolders) {
    ScratchFolder folder;
    HostFiles files;
    WriteWhole(folder / "settings.ini", "x");
    fs::create_directory(folder / "sub");
    // The target is never created, so a check that followed the link would report the file as
    // missing.
    fs::create_symlink(folder / "nowhere", folder / "dangling");

    struct Case {
        std::string path;
        bool exists;
    };
    const Case cases[] = {
        {folder / "settings.ini", true},
        {folder / "dangling", true}, // a listing shows the link itself
        {folder / "missing.ini", false},
        {folder / "sub", false},
        {folder / "settings.ini/below", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(files.FileExists(c.path), c.exists);
    }
}

TEST(HostFiles, ProfileEntriesAreWrittenAndKeepTheFile) {
    ScratchFolder folder;
    HostFiles files;

    // A new file gets Linux line ends.
    const std::string fresh = folder / "fresh.ini";
    ASSERT_TRUE(files.WritePrivateProfileString("Run", "quenvary", "s", fresh));
    EXPECT_EQ(ReadWhole(fresh), "[Run]\nquenvary=s\n");
    // Section and key are matched without regard to case: "run" and "QUENVARY" find the existing
    // line, whose spelling stays. An empty value leaves "quenvary=" and does not remove the key.
    ASSERT_TRUE(files.WritePrivateProfileString("run", "QUENVARY", "", fresh));
    EXPECT_EQ(ReadWhole(fresh), "[Run]\nquenvary=\n");

    // An existing file keeps its other lines, its line ends and its permissions.
    const std::string old = folder / "old (copy).ini";
    WriteWhole(old, "; comment\r\n[A]\r\nk=1\r\n[B]\r\nk=2\r\n");
    ::chmod(old.c_str(), 0640);
    // The key k stands in both sections; only the one under [B] may change.
    ASSERT_TRUE(files.WritePrivateProfileString("B", "k", "new value", old));
    EXPECT_EQ(ReadWhole(old), "; comment\r\n[A]\r\nk=1\r\n[B]\r\nk=new value\r\n");
    struct stat st {};
    ASSERT_EQ(::stat(old.c_str(), &st), 0);
    // The mask drops the file type bits from st_mode and leaves the permissions.
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    // A link in the file's place is neither followed nor replaced.
    const std::string link = folder / "link.ini";
    fs::create_symlink(old, link);
    // Refused outright: writing through the link would change the other file, and renaming over it
    // would lose the link.
    EXPECT_FALSE(files.WritePrivateProfileString("A", "k", "via link", link));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadWhole(old), "; comment\r\n[A]\r\nk=1\r\n[B]\r\nk=new value\r\n");

    EXPECT_EQ(Entries(folder.path()), (std::vector<std::string>{"fresh.ini", "link.ini", "old (copy).ini"}))
        << "a scratch file was left behind";
}

TEST(HostFiles, AFailedProfileWriteLeavesTheOldFile) {
    ScratchFolder folder;
    HostFiles files;
    const std::string original = "[A]\nk=1\n";
    const std::string file = folder / "keep.ini";
    WriteWhole(file, original);
    fs::create_directory(folder / "a folder");

    // Run as root, permissions refuse nothing; these faults refuse the write anyway.
    EXPECT_FALSE(files.WritePrivateProfileString("A", "k", "2", file + "/below.ini")); // parent is a file
    // The target itself is a folder, and in the next call the parent folder is missing.
    EXPECT_FALSE(files.WritePrivateProfileString("A", "k", "2", folder / "a folder"));
    EXPECT_FALSE(files.WritePrivateProfileString("A", "k", "2", folder / "no such folder/x.ini"));
    EXPECT_FALSE(files.WritePrivateProfileString("A", "k=x", "2", file)); // could not be read back
    // The line break would turn the rest of the value into a line of its own in the file.
    EXPECT_FALSE(files.WritePrivateProfileString("A", "k", "two\nlines", file));
    EXPECT_FALSE(files.WritePrivateProfileString("A", "k", "2", ""));
    EXPECT_EQ(ReadWhole(file), original);

    // The disk refuses part-way: the file-size limit stops the new text after a few bytes.
    struct sigaction ignore {}, previous {};
    // By default SIGXFSZ ends the process; ignored, it lets the write fail with an error that the
    // code under test can report.
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &previous), 0);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    // Only the soft limit is lowered, so the saved one can be set again without special rights. 64
    // bytes are far fewer than the 4096 of the new value.
    small.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The limit holds for the whole process, so the result is kept and checked only after the
    // limit and the signal action are back.
    const bool written = files.WritePrivateProfileString("A", "k", std::string(4096, 'v'), file);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::sigaction(SIGXFSZ, &previous, nullptr);
    EXPECT_FALSE(written);
    EXPECT_EQ(ReadWhole(file), original);
    EXPECT_EQ(Entries(folder.path()), (std::vector<std::string>{"a folder", "keep.ini"}))
        << "a scratch file was left behind";
}

// Records every opener call as a file of its NUL-separated arguments.
class RecordingOpener {
public:
    RecordingOpener() {
        // Must be there before the first call, since the shell's redirection creates files but no
        // folders.
        fs::create_directory(calls());
        script_ = folder_ / "opener";
        // Each call names its file after the script's process number, so calls running at once do
        // not mix. printf ends each argument with a NUL, which keeps blanks and line ends inside
        // an argument apart from its end. The text goes to a .part file first and is then renamed,
        // so a file without that extension is complete.
        WriteWhole(script_, "#!/bin/sh\nout='" + calls().string() +
                                "'/call-$$\nprintf '%s\\0' \"$@\" > \"$out.part\" && mv \"$out.part\" \"$out\"\n");
        ::chmod(script_.c_str(), 0755);
    }
    const std::string& program() const { return script_; }
    fs::path calls() const { return folder_.path() / "calls"; }

    // The arguments of each finished call, waiting up to a few seconds for count of them.
    std::vector<std::vector<std::string>> WaitForCalls(std::size_t count) const {
        std::vector<std::vector<std::string>> result;
        for (int i = 0; i < 500; ++i) {
            // Each round reads the folder afresh; without this, calls seen in an earlier round
            // would be counted twice.
            result.clear();
            for (const auto& entry : fs::directory_iterator(calls())) {
                if (entry.path().extension() == ".part")
                    continue;
                std::vector<std::string> args;
                const std::string raw = ReadWhole(entry.path().string());
                // Each argument is followed by a NUL, so for "a\0b\0" the ends are found at 1 and
                // 3, and start reaches 4, the size, after the second argument.
                for (std::size_t start = 0; start < raw.size();) {
                    const std::size_t end = raw.find('\0', start);
                    args.push_back(raw.substr(start, end - start));
                    start = end + 1;
                }
                result.push_back(args);
            }
            if (result.size() >= count)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // After the last round this may hold fewer calls than asked for, so callers check the
        // size.
        return result;
    }
    void Clear() const {
        for (const auto& entry : fs::directory_iterator(calls()))
            fs::remove(entry.path());
    }

private:
    ScratchFolder folder_;
    std::string script_;
};

TEST(HostShell, DocumentsAndAddressesReachTheOpenerAsOneArgument) {
    RecordingOpener opener;
    HostShell shell(opener.program());
    ScratchFolder docs;
    WriteWhole(docs / "-odd name (1).txt", "x");
    WriteWhole(docs / "caf\xe9.html", "x"); // a Latin-1 name, not UTF-8
    // Built by Qt from the folder's path, so the expected addresses fit wherever the scratch
    // folder lies.
    const std::string docsUrl =
        QUrl::fromLocalFile(QString::fromStdString(docs.path().string())).toEncoded().toStdString();

    struct Case {
        std::string verb, file, directory, expectedArgument;
    };
    // Verbs are matched without regard to case, and an empty one means open. A relative name is
    // looked up in the directory, while an absolute one ignores it. Local files arrive as file
    // addresses, so a name with a leading dash cannot be read as an option. Bytes are escaped as
    // they are: the lone 0xe9 becomes %E9, the UTF-8 pair becomes %C3%A4. The semicolon stays, as
    // no shell splits the text.
    const Case cases[] = {
        {"Open", "-odd name (1).txt", docs.path().string(), docsUrl + "/-odd%20name%20%281%29.txt"},
        {"", docs / "caf\xe9.html", "C:\\", docsUrl + "/caf%E9.html"},
        {"OPEN", "https://example.org/a b?q=1&r=\xc3\xa4", "", "https://example.org/a%20b?q=1&r=%C3%A4"},
        {"open", "http://example.org/x;rm -rf ~", "", "http://example.org/x;rm%20-rf%20~"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Drops the record of the case before, which would otherwise satisfy the wait at once.
        opener.Clear();
        EXPECT_EQ(shell.ShellExecute(c.verb, c.file, "", c.directory, SW_SHOWNORMAL), HostShell::kStarted);
        const auto calls = opener.WaitForCalls(1);
        ASSERT_EQ(calls.size(), 1u);
        // Compares the whole list, so an address split at its blanks would fail by its length.
        EXPECT_EQ(calls[0], std::vector<std::string>{c.expectedArgument});
    }
}

TEST(HostShell, MissingDocumentsAndUnknownVerbsStartNothing) {
    RecordingOpener opener;
    HostShell shell(opener.program());
    ScratchFolder docs;
    WriteWhole(docs / "there.txt", "x");

    struct Case {
        std::string verb, file, directory;
        int result;
    };
    // The document in the last row exists, so its result comes from the verb and not from a
    // missing file.
    const Case cases[] = {
        {"open", docs / "Vadariza.html", "", HostShell::kFileNotFound},
        {"open", "Vadariza.html", docs.path().string(), HostShell::kFileNotFound},
        {"open", "C:\\Program Files\\Quenvary\\Vadariza.chm", "C:\\", HostShell::kFileNotFound},
        {"open", "file://" + (docs / "missing.txt"), "", HostShell::kFileNotFound},
        {"open", "", "", HostShell::kFileNotFound},
        {"print", docs / "there.txt", "", HostShell::kNoAssociation},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(shell.ShellExecute(c.verb, c.file, "", c.directory, SW_SHOWNORMAL), c.result);
    }
    // The last call does start, so every earlier one that wrongly started has had its time.
    ASSERT_EQ(shell.ShellExecute("open", docs / "there.txt", "", "", SW_SHOWNORMAL), HostShell::kStarted);
    const auto calls = opener.WaitForCalls(1);
    // The wait returns as soon as one record is there; this pause gives a stray call time to show
    // up as a second one.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(opener.WaitForCalls(1).size(), 1u);

    HostShell nothingToRun((docs.path() / "no-opener").string());
    // The document exists but the opener does not, so a program that cannot be started has to show
    // in the result.
    EXPECT_EQ(nothingToRun.ShellExecute("open", docs / "there.txt", "", "", SW_SHOWNORMAL), HostShell::kNoAssociation);
}

} // namespace
} // namespace quenvary::platform::host
