// SPDX-License-Identifier: GPL-3.0-or-later
// A key's values: each kept with its kind and its exact bytes.
#include "platform/store/SqliteRegistryHive.h"

namespace quenvary::platform {

namespace {


// The table's primary key is (key, folded), so this finds at most one row, and a single step is
// enough to read it.
constexpr const char* kQueryValueSql = "SELECT type, data FROM vals WHERE key = ?1 AND folded = ?2";

} // namespace

// On ERROR_MORE_DATA, type and size are already set and data stays empty, so a caller can learn
// the length and ask again. With 12 bytes stored and a capacity of 4, size becomes 12 and nothing
// is copied.
long SqliteRegistry::RegQueryValueEx(HKEY key, const std::string& valueName, std::uint32_t& type,
                                     std::vector<std::uint8_t>& data, std::uint32_t capacity,
                                     std::uint32_t& size) {
    std::lock_guard lock(impl_->mutex);
    data.clear();
    Hive* hive = nullptr;
    OpenKey open;
    long code = impl_->Resolve(key, hive, open);
    if (code != ERROR_SUCCESS)
        return code;
    if (!(open.rights & KEY_QUERY_VALUE))
        return ERROR_ACCESS_DENIED;
    Statement stmt = hive->Prepare(kQueryValueSql);
    if (!stmt.ok())
        return CodeOf(sqlite3_extended_errcode(hive->db));
    stmt.Bind(1, open.keyId);
    stmt.Bind(2, Fold(CString(valueName)));
    const int rc = stmt.Step();
    if (rc == SQLITE_DONE)
        return ERROR_FILE_NOT_FOUND;
    if (rc != SQLITE_ROW)
        return CodeOf(sqlite3_extended_errcode(hive->db));
    // SQLite owns these bytes only while the statement stays on this row, so they are copied out
    // before returning.
    const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt.get(), 1));
    const int length = sqlite3_column_bytes(stmt.get(), 1);
    const auto stored = static_cast<std::uint32_t>(length < 0 ? 0 : length);
    type = static_cast<std::uint32_t>(sqlite3_column_int64(stmt.get(), 0));
    size = stored;
    if (stored > capacity)
        return ERROR_MORE_DATA;
    // SQLite gives a null pointer for a zero-length blob. Such a value still succeeds, with size 0
    // and data left empty.
    if (bytes && stored > 0)
        data.assign(bytes, bytes + stored);
    return ERROR_SUCCESS;
}

long SqliteRegistry::RegSetValueEx(HKEY key, const std::string& valueName, std::uint32_t type,
                                   const std::vector<std::uint8_t>& data) {
    std::lock_guard lock(impl_->mutex);
    Hive* hive = nullptr;
    OpenKey open;
    long code = impl_->ResolveForChange(key, hive, open);
    if (code != ERROR_SUCCESS)
        return code;
    const std::string_view name = CString(valueName);
    // Checked before the transaction starts, so a name that is too long writes nothing.
    if (name.size() > kMaxValueNameLength)
        return ERROR_INVALID_PARAMETER;
    return impl_->WriteTransaction(*hive, [&]() -> long {
        Statement stmt = hive->Prepare(kSetValueSql);
        if (!stmt.ok())
            return CodeOf(sqlite3_extended_errcode(hive->db));
        stmt.Bind(1, open.keyId);
        stmt.Bind(2, name);
        // Names that fold alike count as one value under a key; the query and the delete must fold
        // the same way to find it.
        stmt.Bind(3, Fold(name));
        // Widening keeps large kinds positive: 0xFFFFFFFF is bound as 4294967295, and the query
        // casts it back unchanged.
        stmt.Bind(4, static_cast<std::int64_t>(type));
        stmt.BindBlob(5, data);
        return stmt.Step() == SQLITE_DONE ? ERROR_SUCCESS : CodeOf(sqlite3_extended_errcode(hive->db));
    });
}

long SqliteRegistry::RegDeleteValue(HKEY key, const std::string& valueName) {
    std::lock_guard lock(impl_->mutex);
    Hive* hive = nullptr;
    OpenKey open;
    long code = impl_->ResolveForChange(key, hive, open);
    if (code != ERROR_SUCCESS)
        return code;
    bool deleted = false;
    code = impl_->WriteTransaction(*hive, [&]() -> long {
        Statement stmt = hive->Prepare(kDeleteValueSql);
        if (!stmt.ok())
            return CodeOf(sqlite3_extended_errcode(hive->db));
        stmt.Bind(1, open.keyId);
        stmt.Bind(2, Fold(CString(valueName)));
        if (stmt.Step() != SQLITE_DONE)
            return CodeOf(sqlite3_extended_errcode(hive->db));
        // A DELETE that matches no row also ends in SQLITE_DONE, so only the change count tells
        // whether the value existed. It must be read before another statement changes it.
        deleted = sqlite3_changes(hive->db) > 0;
        return ERROR_SUCCESS;
    });
    if (code != ERROR_SUCCESS)
        return code;
    return deleted ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
}

} // namespace quenvary::platform
