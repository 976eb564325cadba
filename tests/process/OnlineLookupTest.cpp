// SPDX-License-Identifier: GPL-3.0-or-later
// The lookup site's addresses and what is handed to the browser.
#include "process/OnlineLookup.h"

#include "platform/sim/SimPlatform.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

using namespace quenvary::process;
using namespace quenvary::platform;

namespace {

// Checks how lookup addresses are built and what reaches the shell when one is opened. The table
// tests call the encoding and address functions directly; the rest go through a Fixture, whose
// lookup object gets the site and the file facts from callbacks and whose simulated platform
// records the shell calls. A test sets the site or the facts first, then runs a lookup, then
// compares the recorded calls. The base has no trailing slash because the expected paths begin
// with one.
const std::string kBase = "http://lookup.example";

ProcessRows Rows(std::initializer_list<const char*> names) {
    ProcessRows rows;
    for (const char* name : names)
        rows.push_back({name, "100", "1", "1", std::string("C:\\WINDOWS\\") + name});
    return rows;
}

// sim has to be declared before lookup, which is built from it. The lambdas capture this, so a
// Fixture must stay where it was created.
struct Fixture {
    std::unique_ptr<SimPlatform> sim =
        SimPlatform::FromFixtureFile(std::string(QUENVARY_DATA_FIXTURES_DIR) + "/winxp.json");
    LookupSite site{kBase, "C:\\Program Files\\Quenvary\\docs\\lookup.html"};
    std::map<std::string, LookupFileFacts> facts;
    std::vector<std::string> factsAskedFor;
    // The site is read from the member when the callback runs, so a test can still change it after
    // construction.
    OnlineLookup lookup{*sim, [this] { return site; },
                        [this](const std::string& path) {
                            // The path is noted before the search, so a request for a file without
                            // facts is recorded too; such a file gets default facts.
                            factsAskedFor.push_back(path);
                            const auto it = facts.find(path);
                            return it == facts.end() ? LookupFileFacts{} : it->second;
                        }};

    std::vector<std::string> Opened() const {
        std::vector<std::string> files;
        for (const RecordedShellExecute& call : sim->shellCalls())
            files.push_back(call.file);
        return files;
    }
};

} // namespace

TEST(EncodeQueryValue, KeepsOnlyUnreservedCharacters) {
    // A space becomes %20, not a plus sign, and the percent sign is itself encoded, so encoding a
    // value twice would change it. One literal is split before its "e" because a hex escape takes
    // in every hex digit that follows it.
    const struct {
        const char* value;
        const char* encoded;
    } cases[] = {
        {"notepad.exe", "notepad.exe"},
        {"AT&T Corp.", "AT%26T%20Corp."},
        {"a=b#c?d+e/f", "a%3Db%23c%3Fd%2Be%2Ff"},
        {"x|y", "x%7Cy"},
        {"100%", "100%25"},
        {"Gr\xC3\xBC\xC3\x9F"
         "e",
         "Gr%C3%BC%C3%9Fe"}, // UTF-8 bytes one by one
        {"\xE4", "%E4"},     // a code page byte, as it stands
        {"-._~", "-._~"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EncodeQueryValue(c.value), c.encoded) << c.value;
}

TEST(SingleProcessAddress, CarriesTheFiveValuesInOrderEncoded) {
    // A size of 0 gives "sz=0" while an absent size gives "sz=", so the size must be tested for
    // presence, not for being nonzero.
    const struct {
        const char* name;
        LookupFileFacts facts;
        const char* address;
    } cases[] = {
        {"notepad.exe",
         {69120, "Microsoft Corporation", "Notepad", "5.1.2600.2180 (xpsp_sp2_rtm.040803-2158)"},
         "/info.asp?fname=notepad.exe&sz=69120&faname=Microsoft%20Corporation&fdesc=Notepad"
         "&ver=5.1.2600.2180%20%28xpsp_sp2_rtm.040803-2158%29&s=2"},
        // "&" in a company name stays inside its own value.
        {"tool.exe",
         {10, "Smith & Sons", "?", "?"},
         "/info.asp?fname=tool.exe&sz=10&faname=Smith%20%26%20Sons&fdesc=%3F&ver=%3F&s=2"},
        // An unreadable file: empty size and empty version values.
        {"gone.exe", {std::nullopt, "", "", ""}, "/info.asp?fname=gone.exe&sz=&faname=&fdesc=&ver=&s=2"},
        {"my app.exe", {0, "", "", ""}, "/info.asp?fname=my%20app.exe&sz=0&faname=&fdesc=&ver=&s=2"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SingleProcessAddress(kBase, c.name, c.facts), kBase + c.address) << c.name;
}

TEST(AllProcessesAddress, JoinsEncodedNamesWithBarsAndCountsFromZero) {
    // p is the number of rows minus one: three rows give 2, one gives 0, none gives -1. Names are
    // encoded before they are joined, so a bar inside a name (%7C) differs from a separating bar.
    const struct {
        ProcessRows rows;
        const char* query;
    } cases[] = {
        {Rows({"a.exe", "b.exe", "c.exe"}), "files=a.exe|b.exe|c.exe&s=2&p=2"},
        {Rows({"a.exe"}), "files=a.exe&s=2&p=0"},
        {Rows({}), "files=&s=2&p=-1"},
        {Rows({"my app.exe", "x|y.exe", "R&D.exe"}), "files=my%20app.exe|x%7Cy.exe|R%26D.exe&s=2&p=2"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AllProcessesAddress(kBase, c.rows), kBase + "/process.asp?" + c.query) << c.query;
}

TEST(LookUpSelectedProcess, OpensThePageAboutRowCurrentRow) {
    Fixture f;
    const ProcessRows rows = Rows({"alg.exe", "notepad.exe"});
    f.facts["C:\\WINDOWS\\notepad.exe"] = {69120, "Microsoft Corporation", "Notepad", "5.1"};

    // Rows are counted from 1, so 2 selects notepad.exe.
    int currentRow = 2;
    f.lookup.LookUpSelectedProcess(rows, currentRow);

    ASSERT_EQ(f.sim->shellCalls().size(), 1u);
    const RecordedShellExecute& call = f.sim->shellCalls()[0];
    EXPECT_EQ(call.verb, "OPEN");
    EXPECT_EQ(call.file, kBase + "/info.asp?fname=notepad.exe&sz=69120&faname=Microsoft%20Corporation"
                                 "&fdesc=Notepad&ver=5.1&s=2");
    EXPECT_EQ(call.parameters, "");
    EXPECT_EQ(call.directory, "C:\\Program Files\\Quenvary");
    EXPECT_EQ(call.showCommand, 0);
    EXPECT_EQ(f.factsAskedFor, std::vector<std::string>{"C:\\WINDOWS\\notepad.exe"});
    EXPECT_EQ(currentRow, 2);
}

TEST(LookUpSelectedProcess, RowZeroBecomesOneAndAMissingRowOpensNothing) {
    // The row is passed by reference and may be changed: 0 becomes 1 even when the list is empty,
    // while 3 of two rows and -2 come back as they were.
    const struct {
        int currentRow;
        std::size_t rows;
        int rowAfter;
        bool opens;
    } cases[] = {
        {0, 2, 1, true},
        {0, 0, 1, false},
        {3, 2, 3, false},
        {-2, 2, -2, false},
    };
    for (const auto& c : cases) {
        Fixture f;
        ProcessRows rows = Rows({"alg.exe", "notepad.exe"});
        rows.resize(c.rows);
        int currentRow = c.currentRow;
        f.lookup.LookUpSelectedProcess(rows, currentRow);
        EXPECT_EQ(currentRow, c.rowAfter) << c.currentRow;
        EXPECT_EQ(f.sim->shellCalls().size(), c.opens ? 1u : 0u) << c.currentRow;
        if (c.opens) {
            // Searching backwards from position 0 can match only at the start, so this tests a
            // prefix.
            EXPECT_EQ(f.Opened()[0].rfind(kBase + "/info.asp?fname=alg.exe&", 0), 0u);
        }
    }
}

TEST(LookUpAllProcesses, OpensThePageAboutEveryRowInListOrderPumpingPerRow) {
    Fixture f;
    // Only the difference is checked, so pumping done earlier does not count.
    const int pumpsBefore = f.sim->pumpCount();
    f.lookup.LookUpAllProcesses(Rows({"svchost.exe", "alg.exe", "explorer.exe"}));
    EXPECT_EQ(f.Opened(), std::vector<std::string>{
                              kBase + "/process.asp?files=svchost.exe|alg.exe|explorer.exe&s=2&p=2"});
    EXPECT_EQ(f.sim->pumpCount() - pumpsBefore, 3);
}

TEST(OnlineLookup, WithoutASiteOpensTheStandInPage) {
    Fixture f;
    f.site.base.reset();
    int currentRow = 1;
    f.lookup.LookUpSelectedProcess(Rows({"alg.exe"}), currentRow);
    f.lookup.LookUpAllProcesses(Rows({"alg.exe"}));
    // Two equal entries, one for each lookup above.
    EXPECT_EQ(f.Opened(), std::vector<std::string>(2, f.site.standInPage));
}
