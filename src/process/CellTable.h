// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace quenvary::process {

// One cell of the system-information tables: empty, a text or a whole number.
using TableCell = std::variant<std::monostate, std::string, std::int64_t>;

// A rectangular table of cells, rows 0..rows()-1 and columns 0..columns()-1. A table that was
// never built has no rows. Reading outside the table throws std::out_of_range, the subscript
// error that callers catch.
class CellTable {
public:
    CellTable() = default;
    CellTable(std::size_t rows, std::size_t columns);

    bool built() const { return rows_ > 0; }
    std::size_t rows() const { return rows_; }
    std::size_t columns() const { return columns_; }

    const TableCell& at(std::int64_t row, std::int64_t column) const;
    TableCell& at(std::int64_t row, std::int64_t column);

    // A number as decimal digits, a text as it is, an empty cell as empty text.
    static std::string Text(const TableCell& cell);
    // A number as it is; an empty cell (or a text) reads as 0.
    static std::int64_t Number(const TableCell& cell);

private:
    std::size_t Index(std::int64_t row, std::int64_t column) const;

    std::size_t rows_ = 0;
    std::size_t columns_ = 0;
    std::vector<TableCell> cells_;
};

} // namespace quenvary::process
