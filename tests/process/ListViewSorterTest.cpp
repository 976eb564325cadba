// SPDX-License-Identifier: GPL-3.0-or-later
#include "process/ListViewSorter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace quenvary::process;

namespace {

// Name, working set, identifier: widths that sort wrongly as plain text.
ListModel Processes() {
    ListModel list;
    // The second field is the tag that decides how a column's cells become sort keys; an empty tag
    // leaves them as plain text.
    list.columns = {{"Process Name", "", 3000, 0}, {"Memory usage Kb", "NUMERIC", 2100, 0}, {"ID", "NUMERIC", 800, 0},
                    {"Threads", "NUMERIC", 800, 0}, {"Path", "", 3440, 0}};
    // As text "10000" would come before "900", and "1688" before "860". The names start in
    // descending order, so an ascending sort has to move rows.
    const std::vector<std::vector<std::string>> rows = {
        {"svchost.exe", "10000", "860", "17", "c:\\windows\\system32\\svchost.exe"},
        {"Explorer.exe", "900", "1688", "", "c:\\windows\\explorer.exe"},
        {"alg.exe", "3500", "1500", "6", "c:\\windows\\system32\\alg.exe"},
    };
    int position = 0;
    for (const auto& cells : rows) {
        ++position;
        // Key and tag record the starting position, counted from 1, so a row can still be
        // recognised after sorting: Explorer.exe stays "Key2" and 2.
        list.items.push_back({cells, "Key" + std::to_string(position), position});
    }
    return list;
}

std::vector<std::string> Column(const ListModel& list, std::size_t column) {
    std::vector<std::string> cells;
    for (const ListItem& item : list.items)
        cells.push_back(item.cells.at(column));
    return cells;
}

std::vector<int> Icons(const ListModel& list) {
    std::vector<int> icons;
    for (const ListColumn& column : list.columns)
        icons.push_back(column.icon);
    return icons;
}

// Clicks count columns from 1, shownColumn from 0. Icon 1 marks ascending, 2 descending and 0 a
// column not sorted by. A second click on the same column flips the direction, and so does going
// from one NUMERIC column to another (2, then 3); a change between text and numbers starts
// ascending again.
TEST(ListViewSorter, ClickSequencesGiveTheWrittenDirections) {
    using Names = std::vector<std::string>;
    const struct {
        const char* name;
        std::vector<int> clicks;
        std::size_t shownColumn;
        Names order;
        std::vector<int> icons; // the key column last
    } cases[] = {
        {"name once: ascending", {1}, 0, {"alg.exe", "Explorer.exe", "svchost.exe"}, {1, 0, 0, 0, 0, 0}},
        {"name twice: descending", {1, 1}, 0, {"svchost.exe", "Explorer.exe", "alg.exe"}, {2, 0, 0, 0, 0, 0}},
        {"name three times: ascending", {1, 1, 1}, 0, {"alg.exe", "Explorer.exe", "svchost.exe"}, {1, 0, 0, 0, 0, 0}},
        {"working set as numbers: 900 before 10000", {2}, 1, {"900", "3500", "10000"}, {0, 1, 0, 0, 0, 0}},
        {"working set then ID: ID descending", {2, 3}, 2, {"1688", "1500", "860"}, {0, 0, 2, 0, 0, 0}},
        {"ID then path: ascending by path", {3, 5}, 4,
         {"c:\\windows\\explorer.exe", "c:\\windows\\system32\\alg.exe", "c:\\windows\\system32\\svchost.exe"},
         {0, 0, 0, 0, 1, 0}},
        {"name then working set: ascending", {1, 2}, 1, {"900", "3500", "10000"}, {0, 1, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a new list and a new sorter, because the direction carries over from one
        // click to the next.
        ListModel list = Processes();
        ListViewSorter sorter;
        sorter.Initialise(list);
        for (int column : c.clicks)
            sorter.SortColumnContent(column);
        EXPECT_EQ(Column(list, c.shownColumn), c.order);
        EXPECT_EQ(Icons(list), c.icons);
    }
}

TEST(ListViewSorter, RowsKeepTheirKeysTagsAndSelection) {
    ListModel list = Processes();
    // The selection is a row index, so it has to follow its row: sorting by 900, 3500, 10000 moves
    // svchost.exe from index 0 to 2.
    list.selected = 0; // svchost
    ListViewSorter sorter;
    sorter.Initialise(list);
    sorter.SortColumnContent(2);
    ASSERT_EQ(list.items.size(), 3u);
    EXPECT_EQ(list.items[0].key, "Key2");
    EXPECT_EQ(list.items[0].tag, 2);
    EXPECT_EQ(list.items[0].cells[0], "Explorer.exe");
    // The added key cell pads the number to twelve digits and two decimals, so comparing text
    // gives number order: "000000000900.00" comes before "000000010000.00".
    EXPECT_EQ(list.items[0].cells[5], "000000000900.00");
    EXPECT_EQ(list.selected, 2);
    EXPECT_EQ(list.items[2].cells[0], "svchost.exe");
}

TEST(ListViewSorter, EmptyListGetsTheKeyColumnOnceAndTheIcon) {
    ListModel list = Processes();
    list.items.clear();
    ListViewSorter sorter;
    sorter.Initialise(list);
    sorter.SortColumnContent(1);
    sorter.SortColumnContent(2);
    // Two sorts leave five columns plus one key column, so the second sort reuses the one the
    // first added.
    ASSERT_EQ(list.columns.size(), 6u);
    EXPECT_EQ(list.columns[5].text, "~TEMP~");
    EXPECT_EQ(list.columns[5].widthTwips, 0);
    // The second click takes the icon away from column 1 and gives it to column 2.
    EXPECT_EQ(Icons(list), (std::vector<int>{0, 1, 0, 0, 0, 0}));
}

TEST(ListViewSorter, InitialiseSwitchesSortingOffSoTheNextSortStartsAscending) {
    ListModel list = Processes();
    ListViewSorter first;
    first.Initialise(list);
    // With this same sorter, another click on column 1 would turn the order to descending.
    first.SortColumnContent(1);
    // A new opening of the page makes a new sorter.
    ListViewSorter second;
    second.Initialise(list);
    // The rows still stand in the order of the first sort; only the sorted flag is cleared by
    // binding the list again.
    EXPECT_FALSE(list.sorted);
    second.SortColumnContent(1);
    EXPECT_FALSE(second.sortDescending());
    EXPECT_EQ(list.items.front().cells[0], "alg.exe");
}

TEST(ListViewSorter, UnboundOrOutOfRangeChangesNothing) {
    ListViewSorter unbound;
    unbound.SortColumnContent(1); // no list: nothing to do, no crash

    ListModel list = Processes();
    ListViewSorter sorter;
    sorter.Initialise(list);
    // The list has five columns, so 9 names none: the rows keep their order and the list is not
    // marked as sorted.
    sorter.SortColumnContent(9);
    EXPECT_FALSE(list.sorted);
    EXPECT_EQ(list.items.front().cells[0], "svchost.exe");
}

TEST(ListViewSorter, KeyTexts) {
    // A date becomes year, month and day as eight digits, without any time after it. The day must
    // exist: 29 February passes in 2000 but not in 2100, which is no leap year. Whatever fails,
    // including a one-digit month, stays unchanged.
    const struct {
        const char* cell;
        const char* tag;
        const char* key;
    } cases[] = {
        {"1234", "NUMERIC", "000000001234.00"},
        {"0", "NUMERIC", "000000000000.00"},
        {"12.345", "NUMERIC", "000000000012.35"},
        {" 42 ", "NUMERIC", "000000000042.00"},
        {"-7", "NUMERIC", "-000000000007.00"},
        {"1e3", "NUMERIC", "000000001000.00"},
        {"", "NUMERIC", ""},
        {"12 MB", "NUMERIC", "12 MB"},
        {".", "NUMERIC", "."},
        {"2004-08-25", "DATE", "20040825"},
        {"2004-02-30", "DATE", "2004-02-30"},
        {"2004-02-29", "DATE", "20040229"},
        {"2100-02-29", "DATE", "2100-02-29"},
        {"2000-02-29", "DATE", "20000229"},
        {" 2004/08/25 10:42 ", "DATE", "20040825"},
        {"0000-01-01", "DATE", "0000-01-01"},
        {"2004-13-01", "DATE", "2004-13-01"},
        {"2004-8-25", "DATE", "2004-8-25"},
        {"2004x08-25", "DATE", "2004x08-25"},
        {"yesterday", "DATE", "yesterday"},
        {"1234", "", "1234"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ListViewSorter::SortKeyText(c.cell, c.tag), c.key) << c.cell << " " << c.tag;
}

} // namespace
