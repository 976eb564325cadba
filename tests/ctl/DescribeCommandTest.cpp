// SPDX-License-Identifier: GPL-3.0-or-later
#include "CtlTestSupport.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace quenvary::ctl {
namespace {

using test::FixturePath;
using test::ParseJson;
using test::RunCtl;

// The fixture's machine with the project's PE files at C:\pe\<name>, and a package-less text file.
std::unique_ptr<platform::SimCorePlatform> MachineWithPeFiles() {
    // The fixture is loaded anew on each call, so files added here or by a test stay with that one
    // machine.
    auto machine = platform::SimCorePlatform::FromFixtureFile(FixturePath("odd-names.json"));
    // FileBytes gives an empty string for a file it cannot open, so an absent fixture is not
    // noticed here but in the checks that follow.
    for (const char* name : {"english64.exe", "german32.exe", "noversion64.exe", "nocompany64.exe"})
        machine->machine().files[std::string("C:\\pe\\") + name] =
            test::FileBytes(std::string(QUENVARY_FIXTURES_DIR) + "/pe/" + name);
    machine->machine().files["C:\\readme.txt"] = "plain text";
    return machine;
}

// The operands are a file with a version resource, a PE file without one and a plain text file.
// The last two are no failure: the run still exits with kExitOk and writes nothing to standard
// error.
TEST(Describe, PeFilesAreDescribedByTheirVersionResource) {
    const auto run = RunCtl({"describe", "--json", "C:\\pe\\english64.exe", "C:\\pe\\noversion64.exe",
                             "C:\\readme.txt"},
                            MachineWithPeFiles);
    ASSERT_EQ(run.status, kExitOk) << run.err;
    EXPECT_EQ(run.err, "");
    const QJsonArray files = ParseJson(run.out).object().value("files").toArray();
    // The checks below index the array, so a wrong length has to stop the test here.
    ASSERT_EQ(files.size(), 3);

    const QJsonObject english = files[0].toObject();
    EXPECT_EQ(english.value("file").toString(), "C:\\pe\\english64.exe");
    EXPECT_EQ(english.value("size").toDouble(), 3072);
    EXPECT_EQ(english.value("source").toString(), "version resource");
    const struct {
        const char* member;
        const char* value;
    } fields[] = {
        {"fileVersion", "1.2.3.4"},
        {"fileDescription", "Sample tool, 64-bit"},
        {"companyName", "Quenvary Test Works"},
        {"productName", "Quenvary Samples"},
        {"productVersion", "1.2"},
        {"legalCopyright", "Copyright (C) 2026 Quenvary Test Works"},
        {"internalName", "english64"},
        {"originalFileName", "english64.exe"},
    };
    // An absent member reads as an empty string, which no expected value is, so a field left out
    // fails too.
    for (const auto& f : fields)
        EXPECT_EQ(english.value(f.member).toString(), f.value) << f.member;

    // The answers keep the order of the operands: 1 is the PE file without a version resource, 2
    // the text file.
    for (const int i : {1, 2}) {
        const QJsonObject none = files[i].toObject();
        EXPECT_EQ(none.value("source").toString(), "none") << i;
        EXPECT_EQ(none.value("fileVersion").toString(), "") << i;
        EXPECT_FALSE(none.value("size").isNull()) << i;
    }
}

// Values line up in one column: two spaces, the label padded to the 19 characters of "Original
// File Name:", then a space.
TEST(Describe, TextGivesTheDetailsFramesLines) {
    const auto run = RunCtl({"describe", "C:\\pe\\english64.exe"}, MachineWithPeFiles);
    ASSERT_EQ(run.status, kExitOk) << run.err;
    EXPECT_EQ(run.out, "C:\\pe\\english64.exe\n"
                       "  File Size:          3072 Byte\n"
                       "  File Version:       1.2.3.4\n"
                       "  Description:        Sample tool, 64-bit\n"
                       "  File Author:        Quenvary Test Works\n"
                       "  Product:            Quenvary Samples\n"
                       "  Product Version:    1.2\n"
                       "  Copyright:          Copyright (C) 2026 Quenvary Test Works\n"
                       "  Internal Name:      english64\n"
                       "  Original File Name: english64.exe\n"
                       "  Read from:          version resource\n");
}

// One line a file under the JSON document's member names, escaped so a backslash or tab of a
// name never splits a field; a file that cannot be read keeps its line, with only its error.
TEST(Describe, TsvGivesALineForEveryFile) {
    // The last path holds a real tab between `tab` and `here.txt`. In the output that tab becomes
    // a backslash and a `t`, and the path's own backslash is doubled.
    const auto run =
        RunCtl({"describe", "--tsv", "C:\\pe\\english64.exe", "C:\\missing.exe", "C:\\tab\there.txt"}, [] {
            auto machine = MachineWithPeFiles();
            machine->machine().files["C:\\tab\there.txt"] = "xy";
            return machine;
        });
    // One unreadable file is enough for kExitFailed, although the rows of the other two are still
    // written.
    EXPECT_EQ(run.status, kExitFailed);
    EXPECT_EQ(run.err, "quenvaryctl: describe: C:\\missing.exe: No such file or directory\n");
    // The header names 12 columns, so a row has 11 tabs whatever is empty. The unreadable file has
    // all 11 between its name and its error; a described file ends in a tab because its error is
    // empty.
    EXPECT_EQ(run.out,
              "file\tsize\tsource\tfileVersion\tfileDescription\tcompanyName\tproductName\tproductVersion\t"
              "legalCopyright\tinternalName\toriginalFileName\terror\n"
              "C:\\\\pe\\\\english64.exe\t3072\tversion resource\t1.2.3.4\tSample tool, 64-bit\tQuenvary "
              "Test Works\t"
              "Quenvary Samples\t1.2\tCopyright (C) 2026 Quenvary Test Works\tenglish64\tenglish64.exe\t\n"
              "C:\\\\missing.exe\t\t\t\t\t\t\t\t\t\t\tNo such file or directory\n"
              "C:\\\\tab\\there.txt\t2\tnone\t\t\t\t\t\t\t\t\t\n");
}

TEST(Describe, AFileThatCannotBeReadSaysWhyAndTheOthersAreStillDescribed) {
    // The unreadable file comes first, so a run that stopped at the first error would never reach
    // german32.exe.
    for (const bool json : {false, true}) {
        std::vector<std::string> args = {"describe", "C:\\missing.exe", "C:\\pe\\german32.exe"};
        // The option goes in at position 1 because the first argument is the command's name.
        if (json)
            args.insert(args.begin() + 1, "--json");
        const auto run = RunCtl(args, MachineWithPeFiles);
        EXPECT_EQ(run.status, kExitFailed);
        EXPECT_EQ(run.err, "quenvaryctl: describe: C:\\missing.exe: No such file or directory\n");
        // As text the unreadable file leaves nothing on standard output, which starts right away
        // with the second file. In JSON it keeps its place as an object, so there the array has
        // two entries.
        if (!json) {
            EXPECT_EQ(run.out.rfind("C:\\pe\\german32.exe\n", 0), 0u) << run.out;
            continue;
        }
        const QJsonArray files = ParseJson(run.out).object().value("files").toArray();
        ASSERT_EQ(files.size(), 2) << run.out;
        EXPECT_EQ(files[0].toObject().value("error").toString(), "No such file or directory");
        // The size has to be absent, not merely null, so the test asks for the member itself.
        EXPECT_FALSE(files[0].toObject().contains("size"));
        EXPECT_EQ(files[1].toObject().value("source").toString(), "version resource");
    }
}

} // namespace
} // namespace quenvary::ctl
