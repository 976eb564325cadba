// SPDX-License-Identifier: GPL-3.0-or-later
// Listing a key's sub-keys and values, and batches of changes applied whole or not at all.
#include "platform/store/SqliteRegistryHive.h"

#include <algorithm>

namespace quenvary::platform {

namespace {

constexpr const char* kEnumKeySql =
    "SELECT name FROM keys WHERE parent = ?1 ORDER BY folded LIMIT 1 OFFSET ?2";
constexpr const char* kEnumValueSql =
    "SELECT name, type, data FROM vals WHERE key = ?1 ORDER BY folded LIMIT 1 OFFSET ?2";

std::string ColumnText(sqlite3_stmt* stmt, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    const int length = sqlite3_column_bytes(stmt, column);
    return text && length > 0 ? std::string(text, static_cast<std::size_t>(length)) : std::string();
}

long SetValueRow(Hive& hive, std::int64_t keyId, std::string_view name, std::uint32_t type,
                 const std::vector<std::uint8_t>& data) {
    Statement stmt = hive.Prepare(kSetValueSql);
    if (!stmt.ok())
        return CodeOf(sqlite3_extended_errcode(hive.db));
    stmt.Bind(1, keyId);
    stmt.Bind(2, name);
    stmt.Bind(3, Fold(name));
    stmt.Bind(4, static_cast<std::int64_t>(type));
    stmt.BindBlob(5, data);
    return stmt.Step() == SQLITE_DONE ? ERROR_SUCCESS : CodeOf(sqlite3_extended_errcode(hive.db));
}

long RunOnKey(Hive& hive, const char* sql, std::int64_t keyId, std::optional<std::string_view> folded = {}) {
    Statement stmt = hive.Prepare(sql);
    if (!stmt.ok())
        return CodeOf(sqlite3_extended_errcode(hive.db));
    stmt.Bind(1, keyId);
    if (folded)
        stmt.Bind(2, *folded);
    return stmt.Step() == SQLITE_DONE ? ERROR_SUCCESS : CodeOf(sqlite3_extended_errcode(hive.db));
}

} // namespace

// The row at index of a listing of key, read by read once the key is open with right: both
// listings check, ask and answer alike.
template <class Impl, class Read>
long EnumRow(Impl& impl, HKEY key, std::uint32_t right, const char* sql, std::uint32_t index, Read read) {
    Hive* hive = nullptr;
    OpenKey open;
    const long code = impl.Resolve(key, hive, open);
    if (code != ERROR_SUCCESS)
        return code;
    if (!(open.rights & right))
        return ERROR_ACCESS_DENIED;
    Statement stmt = hive->Prepare(sql);
    if (!stmt.ok())
        return CodeOf(sqlite3_extended_errcode(hive->db));
    stmt.Bind(1, open.keyId);
    stmt.Bind(2, static_cast<std::int64_t>(index));
    const int rc = stmt.Step();
    if (rc == SQLITE_DONE)
        return ERROR_NO_MORE_ITEMS;
    if (rc != SQLITE_ROW)
        return CodeOf(sqlite3_extended_errcode(hive->db));
    read(stmt.get());
    return ERROR_SUCCESS;
}

long SqliteRegistry::RegEnumKeyEx(HKEY key, std::uint32_t index, std::string& name) {
    std::lock_guard lock(impl_->mutex);
    name.clear();
    return EnumRow(*impl_, key, KEY_ENUMERATE_SUB_KEYS, kEnumKeySql, index,
                   [&](sqlite3_stmt* row) { name = ColumnText(row, 0); });
}

long SqliteRegistry::RegEnumValue(HKEY key, std::uint32_t index, std::string& name, std::uint32_t& type,
                                  std::vector<std::uint8_t>& data) {
    std::lock_guard lock(impl_->mutex);
    name.clear();
    data.clear();
    return EnumRow(*impl_, key, KEY_QUERY_VALUE, kEnumValueSql, index, [&](sqlite3_stmt* row) {
        name = ColumnText(row, 0);
        type = static_cast<std::uint32_t>(sqlite3_column_int64(row, 1));
        const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(row, 2));
        const int length = sqlite3_column_bytes(row, 2);
        if (bytes && length > 0)
            data.assign(bytes, bytes + length);
    });
}

long SqliteRegistry::ApplyChanges(const std::vector<RegistryChange>& changes, std::size_t& failedAt,
                                  std::vector<HKEY>& changed) {
    using Kind = RegistryChange::Kind;
    std::lock_guard lock(impl_->mutex);
    failedAt = 0;
    changed.clear();
    // Everything that can be refused without the store is refused before any hive is touched.
    std::vector<std::vector<std::string>> paths;
    std::vector<Hive*> hives;
    paths.reserve(changes.size());
    for (std::size_t i = 0; i < changes.size(); ++i) {
        const RegistryChange& change = changes[i];
        failedAt = i;
        if (!IsRoot(change.root))
            return ERROR_INVALID_HANDLE;
        auto names = SplitSubKey(CString(change.subKey));
        if (!names || CString(change.valueName).size() > kMaxValueNameLength)
            return ERROR_INVALID_PARAMETER;
        if (change.kind == Kind::DeleteKeyTree && names->empty())
            return ERROR_ACCESS_DENIED;
        paths.push_back(std::move(*names));
        long code = ERROR_SUCCESS;
        Hive* hive = impl_->GetHive(change.root, code);
        if (!hive)
            return code;
        if (hive->ReadOnly())
            return ERROR_ACCESS_DENIED;
        if (std::find(hives.begin(), hives.end(), hive) == hives.end())
            hives.push_back(hive);
    }
    failedAt = changes.size(); // a busy hive or a failed commit is no change's fault
    // Every copy locks hives in one order, so two batches over the same hives never each hold
    // the lock the other waits for.
    std::sort(hives.begin(), hives.end(), [](const Hive* a, const Hive* b) { return a->root < b->root; });

    const auto apply = [&](std::size_t i) -> long {
        const RegistryChange& change = changes[i];
        Hive& hive = impl_->hives[HiveIndex(change.root)];
        const bool create = change.kind == Kind::CreateKey || change.kind == Kind::SetValue;
        std::int64_t id = 0;
        long code = impl_->Walk(hive, kRootKeyId, paths[i], create, id);
        if (code == ERROR_FILE_NOT_FOUND && !create)
            return ERROR_SUCCESS; // nothing there to delete
        if (code != ERROR_SUCCESS)
            return code;
        switch (change.kind) {
        case Kind::CreateKey:
            return ERROR_SUCCESS;
        case Kind::SetValue:
            return SetValueRow(hive, id, CString(change.valueName), change.type, change.data);
        case Kind::DeleteValue:
            return RunOnKey(hive, kDeleteValueSql, id, Fold(CString(change.valueName)));
        case Kind::DeleteKeyTree:
            // As DeleteKeyTree: no handle is left on a key that is gone.
            for (const auto& [handle, open] : impl_->handles) {
                if (open.root != change.root)
                    continue;
                std::int64_t at = open.keyId;
                for (int depth = 0; at > kRootKeyId && at != id && depth < 1 << 16; ++depth) {
                    Statement parent = hive.Prepare(kKeyParentSql);
                    if (!parent.ok())
                        return CodeOf(sqlite3_extended_errcode(hive.db));
                    parent.Bind(1, at);
                    at = parent.Step() == SQLITE_ROW ? sqlite3_column_int64(parent.get(), 0) : 0;
                }
                if (at == id)
                    return ERROR_ACCESS_DENIED;
            }
            code = RunOnKey(hive, kDeleteTreeValuesSql, id);
            return code == ERROR_SUCCESS ? RunOnKey(hive, kDeleteTreeKeysSql, id) : code;
        }
        return ERROR_INVALID_PARAMETER;
    };
    // Each hive's transaction is begun inside the one before; the changes are applied in the
    // innermost, so a failure anywhere rolls back every hive. With more than one hive each is
    // held exclusively from its start: a reader of an outer hive (another copy's start-up
    // check, a sqlite3 shell) would otherwise refuse its commit after the inner ones were made.
    const char* begin = hives.size() > 1 ? "BEGIN EXCLUSIVE" : "BEGIN IMMEDIATE";
    const auto nest = [&](const auto& self, std::size_t level) -> long {
        if (level == hives.size()) {
            for (std::size_t i = 0; i < changes.size(); ++i) {
                const long code = apply(i);
                if (code != ERROR_SUCCESS) {
                    failedAt = i;
                    return code;
                }
            }
            return ERROR_SUCCESS;
        }
        const long code = impl_->WriteTransaction(
            *hives[level], [&] { return self(self, level + 1); }, begin);
        if (code == ERROR_SUCCESS)
            changed.push_back(hives[level]->root);
        return code;
    };
    const long code = nest(nest, 0);
    std::sort(changed.begin(), changed.end());
    return code;
}

} // namespace quenvary::platform
