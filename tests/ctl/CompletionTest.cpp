// SPDX-License-Identifier: GPL-3.0-or-later
// The bash completion of quenvaryctl in a real bash, as a shell calls it on Tab: with the
// bash-completion package's helpers loaded and in a bash that has none of them.
#include "ProgramRun.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace quenvary::ctl {
namespace {

using test::ProgramRun;
using test::RunProgram;

constexpr const char* kBashCompletion = "/usr/share/bash-completion/bash_completion";

// Sets the words as the shell does for a Tab after the last one, calls the completion and writes
// what it offers, one a line.
constexpr const char* kComplete = R"(
[ -n "$LOAD_HELPERS" ] && source "$LOAD_HELPERS"
source "$COMPLETION"
COMP_WORDS=("$@")
COMP_CWORD=$(($# - 1))
COMP_LINE="$*"
COMP_POINT=${#COMP_LINE}
_quenvaryctl
printf '%s\n' "${COMPREPLY[@]}"
)";

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            lines.push_back(line);
    return lines;
}

class Completion : public ::testing::TestWithParam<bool> {
protected:
    // What the completion offers for the words, the last being the one completed.
    std::vector<std::string> Offered(const QStringList& words) {
        test::ProgramSetting setting;
        setting.environment = {{"COMPLETION", QUENVARY_COMPLETION},
                               {"LOAD_HELPERS", GetParam() ? kBashCompletion : ""}};
        setting.timeoutMs = 30000;
        const ProgramRun run = RunProgram(
            "bash", QStringList{"--norc", "--noprofile", "-c", kComplete, "bash"} + words, setting);
        EXPECT_EQ(run.status, 0) << run.err;
        // A bash without the helpers says nothing about them.
        EXPECT_EQ(run.err, "");
        return Lines(run.out);
    }

    void SetUp() override {
        if (GetParam() && !std::filesystem::exists(kBashCompletion))
            GTEST_SKIP() << "the bash-completion package is not installed (" << kBashCompletion << ")";
    }

    quenvary::testing::TempFolder folder_{"quenvary-completion"};
};

TEST_P(Completion, EndOffersTheProgramsOwnNamesNotTheKernelsCutOnes) {
    // A running program whose name is longer than the kernel's 15 bytes.
    const std::string program = folder_ / "quenvary-completion-sleeper";
    std::filesystem::copy_file("/bin/sleep", program);
    QProcess sleeper;
    sleeper.start(QString::fromStdString(program), {"60"});
    ASSERT_TRUE(sleeper.waitForStarted());
    const std::vector<std::string> offered = Offered({QUENVARYCTL, "end", "quenvary-completion"});
    sleeper.kill();
    sleeper.waitForFinished();
    EXPECT_EQ(offered, std::vector<std::string>{"quenvary-completion-sleeper"});
}

TEST_P(Completion, AQuenvaryctlWithoutNamesGivesTheNameColumnOfItsTable) {
    // A stand-in that knows no `ps --names` and puts the name in its table's second column.
    const std::string ctl = folder_ / "quenvaryctl";
    std::ofstream(ctl)
        << "#!/bin/sh\n"
           "[ \"$2\" = --tsv ] || { echo 'unknown option' >&2; exit 2; }\n"
           "printf 'pid\\tname\\tpath\\n1\\tmy program\\t/opt/my program\\n2\\tmysql\\t/usr/sbin/mysqld\\n"
           "3\\tother\\t/bin/other\\n'\n";
    std::filesystem::permissions(ctl, std::filesystem::perms::owner_all);
    const struct {
        const char* word;
        std::vector<std::string> offered;
    } cases[] = {
        {"my", {"my\\ program", "mysql"}},
        {"o", {"other"}},
        {"nothing", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Offered({QString::fromStdString(ctl), "end", c.word}), c.offered) << c.word;
}

TEST_P(Completion, CommandsOptionsAndFilesAreOffered) {
    std::ofstream(folder_ / "listing.exe") << "MZ";
    const struct {
        QStringList words;
        std::vector<std::string> offered;
    } cases[] = {
        {{QUENVARYCTL, "hi"}, {"history"}},
        {{QUENVARYCTL, "ps", "--sort", "m"}, {"memory"}},
        {{QUENVARYCTL, "end", "--k"}, {"--kernel-name"}},
        {{QUENVARYCTL, "describe", QString::fromStdString(folder_ / "li")}, {folder_ / "listing.exe"}},
        {{QUENVARYCTL, "reg", "import", QString::fromStdString(folder_ / "l")}, {folder_ / "listing.exe"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Offered(c.words), c.offered) << c.words.join(' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Bash, Completion, ::testing::Bool(), [](const auto& info) {
    return info.param ? "WithBashCompletion" : "WithoutBashCompletion";
});

} // namespace
} // namespace quenvary::ctl
