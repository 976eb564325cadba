// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Rows of cells as a person reads them (aligned columns) or as a script reads them (TSV).
#include "ctl/CtlIo.h"

#include <string>
#include <vector>

namespace quenvary::ctl {

// A header line, then one line per row, every field escaped with TsvField.
void WriteTsv(const std::vector<std::string>& headers, const std::vector<std::vector<std::string>>& rows,
              CtlIo& io);

// Columns two spaces apart, each as wide as its widest cell (in characters); rightAligned[c] sets
// figures flush right. Cells are written as TextCell gives them; the header is bold where colour
// is allowed. The last column is not padded.
void WriteTextTable(const std::vector<std::string>& headers, const std::vector<std::vector<std::string>>& rows,
                    const std::vector<bool>& rightAligned, CtlIo& io);

// Text as a terminal may show it: tab, newline and carriage return as \t, \n and \r, so no name
// splits a line, and every other control character as "?", so no name can drive the terminal.
std::string TextCell(const std::string& text);

// The characters of UTF-8 text: every byte that does not continue a sequence.
std::size_t DisplayWidth(const std::string& text);

} // namespace quenvary::ctl
