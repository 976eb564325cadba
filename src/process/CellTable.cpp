// SPDX-License-Identifier: GPL-3.0-or-later
#include "process/CellTable.h"

#include <stdexcept>

namespace quenvary::process {

// Keeps a rectangular table of cells row after row in one flat vector, each cell empty at first.
// Both forms of at go through Index, which checks the subscripts and throws before the vector is
// touched. Text and Number turn a cell of whatever kind into a plain value.
CellTable::CellTable(std::size_t rows, std::size_t columns)
    : rows_(rows), columns_(columns), cells_(rows * columns) {}

std::size_t CellTable::Index(std::int64_t row, std::int64_t column) const {
    if (row < 0 || column < 0 || static_cast<std::uint64_t>(row) >= rows_ ||
        static_cast<std::uint64_t>(column) >= columns_)
        throw std::out_of_range("Subscript out of range: (" + std::to_string(row) + ", " +
                                std::to_string(column) + ") of a table of " + std::to_string(rows_) + " x " +
                                std::to_string(columns_));
    // With 4 columns, row 2 and column 3 give 2 * 4 + 3 = 11.
    return static_cast<std::size_t>(row) * columns_ + static_cast<std::size_t>(column);
}

const TableCell& CellTable::at(std::int64_t row, std::int64_t column) const {
    return cells_[Index(row, column)];
}
TableCell& CellTable::at(std::int64_t row, std::int64_t column) {
    return cells_[Index(row, column)];
}

std::string CellTable::Text(const TableCell& cell) {
    if (const auto* text = std::get_if<std::string>(&cell))
        return *text;
    if (const auto* number = std::get_if<std::int64_t>(&cell))
        return std::to_string(*number);
    return {};
}

// Digits held as text are not parsed: the text "5" reads as 0.
std::int64_t CellTable::Number(const TableCell& cell) {
    const auto* number = std::get_if<std::int64_t>(&cell);
    return number ? *number : 0;
}

} // namespace quenvary::process
