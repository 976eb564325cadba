// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A hive file's rows as plain lines, sorted, with every key named by its path rather than its
// number: two stores hold the same keys, names, kinds and bytes when their lines are equal.
#include "platform/store/StoreTestSupport.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace quenvary::testing {

inline std::vector<std::string> HiveRows(const std::filesystem::path& file) {
    const std::string paths =
        "WITH RECURSIVE p(id, path) AS (SELECT id, '' FROM keys WHERE id = 1 UNION ALL "
        "SELECT k.id, p.path || X'5C' || k.name FROM keys k JOIN p ON k.parent = p.id) ";
    std::vector<std::string> rows =
        RawQuery(file, paths + "SELECT 'key ' || hex(p.path) || ' ' || hex(k.name) || ' ' || hex(k.folded) "
                               "FROM p JOIN keys k ON k.id = p.id");
    const std::vector<std::string> values = RawQuery(
        file, paths + "SELECT 'value ' || hex(p.path) || ' ' || hex(v.name) || ' ' || hex(v.folded) || "
                      "' ' || v.type || ' ' || typeof(v.data) || ' ' || hex(v.data) "
                      "FROM vals v JOIN p ON v.key = p.id");
    rows.insert(rows.end(), values.begin(), values.end());
    std::sort(rows.begin(), rows.end());
    return rows;
}

} // namespace quenvary::testing
