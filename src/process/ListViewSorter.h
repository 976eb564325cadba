// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <string>
#include <vector>

namespace quenvary::process {

// A column header of a list in details view. icon: 0 none, 1 ascending arrow, 2 descending.
struct ListColumn {
    std::string text;
    std::string tag;
    int widthTwips = 0;
    int icon = 0;
};

// A row: cells[0] is the item text, cells[n] sub-item n. key and tag travel with the row
// through every sort.
struct ListItem {
    std::vector<std::string> cells;
    std::string key;
    int tag = 0;
};

// The state of a list view that sorting reads and changes, without any widget.
struct ListModel {
    std::vector<ListColumn> columns;
    std::vector<ListItem> items;
    bool sorted = false; // the list keeps its rows sorted by sortKey
    int sortKey = 0;     // 0 item text, n sub-item n
    int sortOrder = 0;   // 0 ascending, 1 descending
    int selected = -1;   // index of the selected row, -1 none

    // Sorts the rows by the text of column sortKey in sortOrder, without regard to case;
    // rows with equal keys keep their order. The selection stays on its row.
    void SortRows();
};

inline const char* const kSortKeyColumn = "~TEMP~";

// Sorts a bound list by a column. Columns tagged "NUMERIC" or "DATE" sort through the hidden
// key column "~TEMP~", which holds a fixed-width text of each value, so a text sort orders
// them by value. A second sort by the same key reverses the order.
class ListViewSorter {
public:
    // Binds the list and switches its own sorting off.
    void Initialise(ListModel& list);
    // Sorts by the 1-based column position (1 = item text). Without a bound list, or with a
    // position outside the list's columns, nothing changes.
    void SortColumnContent(int columnIndex);

    bool sortDescending() const { return sortDescending_; }

    // The key text of a cell for a column tag: "NUMERIC" gives the pattern
    // "000000000000.00", "DATE" gives yyyymmdd of an ISO date (yyyy-mm-dd); a cell that does
    // not read as such, and any other tag, keeps its text.
    static std::string SortKeyText(const std::string& cell, const std::string& tag);

private:
    ListModel* boundList_ = nullptr;
    bool sortDescending_ = false;
};

} // namespace quenvary::process
