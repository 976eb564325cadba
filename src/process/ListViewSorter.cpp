// SPDX-License-Identifier: GPL-3.0-or-later
#include "process/ListViewSorter.h"

#include "support/Numbers.h"
#include "support/Utf8.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <optional>
#include <string_view>

namespace quenvary::process {

namespace {

// A whole number text: blanks around, an optional sign, digits with at most one ".",
// an optional exponent.
bool ReadsAsNumber(const std::string& text) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    auto blank = [&](std::size_t at) { return text[at] == ' ' || text[at] == '\t'; };
    while (i < n && blank(i))
        ++i;
    if (i < n && (text[i] == '+' || text[i] == '-'))
        ++i;
    // A digit on either side of the point is enough: "5." and ".5" pass, while "." and an empty
    // cell fail.
    bool digits = false;
    while (i < n && text[i] >= '0' && text[i] <= '9')
        ++i, digits = true;
    if (i < n && text[i] == '.') {
        ++i;
        while (i < n && text[i] >= '0' && text[i] <= '9')
            ++i, digits = true;
    }
    if (!digits)
        return false;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-'))
            ++i;
        // An exponent mark must be followed by at least one digit, so "1e" or "1e+" is not a
        // number.
        bool exponent = false;
        while (i < n && text[i] >= '0' && text[i] <= '9')
            ++i, exponent = true;
        if (!exponent)
            return false;
    }
    while (i < n && blank(i))
        ++i;
    // Anything left over refuses the whole text: "12 KB" stops at the "K" and is not a number.
    return i == n;
}

// Zero-fills the whole part to 12 digits and keeps two decimals, so for values from 0 up to 10^12
// text order is value order: 1234.5 becomes 123450 cents and then "000000001234.50".
std::string NumericKey(double value) {
    char buffer[64];
    const double magnitude = std::fabs(value);
    // Halves of the last decimal go upward, as the pattern's formatting rounds.
    if (magnitude < 1e15) {
        // Below 1e15 the cents stay under 1e17, well within 64 bits. The sign is put back by hand,
        // and only when cents remain, so -0.001 gets the same key as 0.
        const std::int64_t cents = support::RoundHalfUp(magnitude * 100);
        std::snprintf(buffer, sizeof buffer, "%s%012lld.%02lld", value < 0 && cents != 0 ? "-" : "",
                      static_cast<long long>(cents / 100), static_cast<long long>(cents % 100));
    } else {
        // Values from 1e15 up have at least 16 whole digits, so the 12-digit filling would add
        // nothing.
        std::snprintf(buffer, sizeof buffer, "%.2f", value);
    }
    return buffer;
}

// The date a cell starts with, year first ("2005-03-01", any punctuation between the parts),
// as yyyyMMdd so that dates sort as texts; nothing when the cell holds no real date.
std::optional<std::string> DateKey(const std::string& cell) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    std::size_t first = 0;
    std::size_t last = cell.size();
    while (first < last && blank(cell[first]))
        ++first;
    while (last > first && blank(cell[last - 1]))
        --last;
    // Only the first ten characters count, so "2005-03-01 14:30" gives the key "20050301"; rows of
    // the same day tie and keep their order.
    const std::string_view date = std::string_view(cell).substr(first, std::min<std::size_t>(last - first, 10));
    // Reads date[i] without a bounds check, so it may only be called once the length is known to
    // be ten.
    const auto number = [&](std::size_t at, std::size_t digits) -> std::optional<int> {
        int value = 0;
        for (std::size_t i = at; i < at + digits; ++i) {
            if (date[i] < '0' || date[i] > '9')
                return std::nullopt;
            value = value * 10 + (date[i] - '0');
        }
        return value;
    };
    // The length test must come first: it guards positions 4 and 7 here and each read by number
    // below.
    if (date.size() != 10 || !std::ispunct(static_cast<unsigned char>(date[4])) ||
        !std::ispunct(static_cast<unsigned char>(date[7])))
        return std::nullopt;
    const auto year = number(0, 4), month = number(5, 2), day = number(8, 2);
    // The month range is settled here because the month indexes kDays below.
    if (!year || !month || !day || *year < 1 || *month < 1 || *month > 12 || *day < 1)
        return std::nullopt;
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (*year % 4 == 0 && *year % 100 != 0) || *year % 400 == 0;
    // February gets its extra day only in leap years: 2024-02-29 passes (28 + 1), 2023-02-29 is
    // refused. By the century rule 2000 is a leap year and 1900 is not.
    if (*day > kDays[*month - 1] + (*month == 2 && leap ? 1 : 0))
        return std::nullopt;
    return std::string(date.substr(0, 4)) + std::string(date.substr(5, 2)) + std::string(date.substr(8, 2));
}

} // namespace

// Sorts a list of row indices first and moves the rows afterwards, so each row's old position is
// still known when the selection is carried over.
void ListModel::SortRows() {
    std::vector<std::size_t> order(items.size());
    std::iota(order.begin(), order.end(), 0);
    // A row too short for the sort column, or a negative sortKey, compares as empty text. The
    // empty string is static because a reference to it is returned.
    const auto cell = [&](std::size_t row) -> const std::string& {
        static const std::string empty;
        const auto& cells = items[row].cells;
        return sortKey >= 0 && static_cast<std::size_t>(sortKey) < cells.size() ? cells[sortKey] : empty;
    };
    // Descending order swaps the test instead of reversing the result: equal keys answer false
    // both ways, which stable_sort needs and which keeps ties in their order.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const int c = support::CompareWithoutCase(cell(a), cell(b));
        return sortOrder == 0 ? c < 0 : c > 0;
    });
    std::vector<ListItem> sortedItems;
    sortedItems.reserve(items.size());
    int newSelected = -1;
    for (std::size_t i = 0; i < order.size(); ++i) {
        // order[i] is the old index: with order {2, 0, 1} and old selection 0 the new one is 1. A
        // selection of -1 matches no row and stays -1.
        if (static_cast<int>(order[i]) == selected)
            newSelected = static_cast<int>(i);
        sortedItems.push_back(std::move(items[order[i]]));
    }
    items = std::move(sortedItems);
    selected = newSelected;
}

std::string ListViewSorter::SortKeyText(const std::string& cell, const std::string& tag) {
    if (tag == "NUMERIC") {
        if (!ReadsAsNumber(cell))
            return cell;
        return NumericKey(support::LeadingNumber(cell));
    }
    if (tag == "DATE") {
        return DateKey(cell).value_or(cell);
    }
    return cell;
}

// Keeps a pointer, not a copy, so the list must outlive its use here. Clearing sorted also makes
// the next sort start ascending, whatever the last direction was.
void ListViewSorter::Initialise(ListModel& list) {
    boundList_ = &list;
    list.sorted = false;
}

void ListViewSorter::SortColumnContent(int columnIndex) {
    if (!boundList_)
        return;
    ListModel& list = *boundList_;
    // The key column is looked for in last place only, so it must stay there. It has width 0 and
    // is appended once, then reused by later sorts.
    if (list.columns.empty() || list.columns.back().text != kSortKeyColumn)
        list.columns.push_back({kSortKeyColumn, "", 0, 0});
    if (columnIndex < 1 || static_cast<std::size_t>(columnIndex) > list.columns.size())
        return;

    const std::string tag = list.columns[columnIndex - 1].tag;
    int keyColumn = columnIndex;
    if (tag == "NUMERIC" || tag == "DATE") {
        // Counted after the key column was added: with five data columns this is 6, which is cell
        // index 5.
        keyColumn = static_cast<int>(list.columns.size());
        for (ListItem& item : list.items) {
            // Rows filled before the key column existed are shorter. Growing them to keyColumn
            // also covers the read of the clicked cell, which never lies further right.
            if (item.cells.size() < static_cast<std::size_t>(keyColumn))
                item.cells.resize(keyColumn);
            // The keys are written anew on each sort, since the column may still hold those of
            // another tagged column.
            item.cells[keyColumn - 1] = SortKeyText(item.cells[columnIndex - 1], tag);
        }
    }

    // Every tagged column shares the key column, so moving from one to another flips too.
    if (list.sorted && list.sortKey == keyColumn - 1)
        sortDescending_ = !sortDescending_;
    else
        sortDescending_ = false;

    // From 1-based position to 0-based cell index. SortRows takes its column and direction from
    // these fields, so they are set before the call.
    list.sortKey = keyColumn - 1;
    list.sortOrder = sortDescending_ ? 1 : 0;
    list.sorted = true;
    list.SortRows();

    // The arrow goes on the column asked for, not on the key column: sortOrder 0 gives icon 1, 1
    // gives icon 2, and the other columns lose theirs.
    for (std::size_t c = 0; c < list.columns.size(); ++c)
        list.columns[c].icon = static_cast<int>(c) + 1 == columnIndex ? list.sortOrder + 1 : 0;
}

} // namespace quenvary::process
