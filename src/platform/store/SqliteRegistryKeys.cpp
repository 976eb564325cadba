// SPDX-License-Identifier: GPL-3.0-or-later
// Keys: names walked from a hive's top key, handles, and a key's removal with all below it.
#include "platform/store/SqliteRegistryHive.h"

#include <algorithm>

namespace quenvary::platform {

namespace {

// Access rights beyond the KEY_ ones of Types.h.
constexpr std::uint32_t KEY_CREATE_LINK = 0x0020;
constexpr std::uint32_t DELETE_RIGHT = 0x00010000;
constexpr std::uint32_t WRITE_DAC = 0x00040000;
constexpr std::uint32_t WRITE_OWNER = 0x00080000;
// Left out of kWriteRights on purpose of the open check: asking for it on a read-only hive
// succeeds and yields KEY_READ instead of a refusal.
constexpr std::uint32_t MAXIMUM_ALLOWED = 0x02000000;
constexpr std::uint32_t GENERIC_ALL = 0x10000000;
constexpr std::uint32_t GENERIC_WRITE = 0x40000000;
constexpr std::uint32_t GENERIC_READ = 0x80000000;
constexpr std::uint32_t KEY_ALL_ACCESS = 0xF003F;

// Rights that change a key; a read-only hive refuses an open that asks for any of them.
constexpr std::uint32_t kWriteRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | DELETE_RIGHT |
                                       WRITE_DAC | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;

constexpr std::size_t kMaxKeyNameLength = 255;

constexpr const char* kFindChildSql = "SELECT id FROM keys WHERE parent = ?1 AND folded = ?2";
constexpr const char* kAddChildSql = "INSERT INTO keys(parent, name, folded) VALUES(?1, ?2, ?3)";

// A key and every key below it.
constexpr const char* kKeyTreeSql = "WITH RECURSIVE tree(id) AS (SELECT ?1 UNION ALL SELECT keys.id FROM "
                                    "keys JOIN tree ON keys.parent = tree.id) "
                                    "SELECT id FROM tree";

// Turns the requested access into the rights a handle stores. The mask drops the generic bits and
// MAXIMUM_ALLOWED, which lie outside 0xF003F, so each is translated separately below: a request of
// just 0x80000000 masks to 0 and then gains KEY_READ.
std::uint32_t GrantedRights(std::uint32_t samDesired, bool readOnly) {
    std::uint32_t granted = samDesired & KEY_ALL_ACCESS;
    if (samDesired & GENERIC_READ)
        granted |= KEY_READ;
    if (samDesired & GENERIC_WRITE)
        granted |= KEY_WRITE;
    if (samDesired & GENERIC_ALL)
        granted |= KEY_ALL_ACCESS;
    if (samDesired & MAXIMUM_ALLOWED)
        granted |= readOnly ? KEY_READ : KEY_ALL_ACCESS;
    return granted;
}

} // namespace

namespace sqlite_hive {

// "Software\App\" gives {"Software", "App"}. "\" alone fails the first check, and "App\\" loses
// one backslash, then fails on the empty name after the other. Lengths are counted in bytes, and
// 255 is still accepted.
std::optional<std::vector<std::string>> SplitSubKey(std::string_view path) {
    std::vector<std::string> names;
    if (path.empty())
        return names;
    if (path.front() == '\\')
        return std::nullopt;
    if (path.back() == '\\')
        path.remove_suffix(1);
    std::size_t start = 0;
    while (true) {
        const std::size_t end = path.find('\\', start);
        const std::string_view name =
            path.substr(start, end == std::string_view::npos ? path.npos : end - start);
        if (name.empty() || name.size() > kMaxKeyNameLength)
            return std::nullopt;
        names.emplace_back(name);
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return names;
}

} // namespace sqlite_hive

// The lookup goes by the parent's id, not by path text, so the link also works from a handle
// opened on SYSTEM, while a CurrentControlSet anywhere else is an ordinary key. The result points
// into name or at a literal, so the caller's string must outlive it. If the parent cannot be read,
// the name is returned unchanged.
std::string_view SqliteRegistry::Impl::Linked(Hive& hive, std::int64_t parent, std::string_view name) {
    if (hive.root != HKEY_LOCAL_MACHINE || Fold(name) != "currentcontrolset")
        return name;
    Statement stmt = hive.Prepare(kKeyParentSql);
    if (!stmt.ok())
        return name;
    stmt.Bind(1, parent);
    if (stmt.Step() != SQLITE_ROW)
        return name;
    const unsigned char* folded = sqlite3_column_text(stmt.get(), 1);
    if (sqlite3_column_int64(stmt.get(), 0) == kRootKeyId && folded &&
        std::string_view(reinterpret_cast<const char*>(folded)) == "system")
        return "ControlSet001";
    return name;
}

// An empty list succeeds with id equal to from. On failure id holds the last key reached and must
// not be used. With create, names already added stay in the database until the caller's
// transaction rolls them back.
long SqliteRegistry::Impl::Walk(Hive& hive, std::int64_t from, const std::vector<std::string>& names,
                                bool create, std::int64_t& id) {
    id = from;
    for (const std::string& given : names) {
        const std::string_view name = Linked(hive, id, given);
        const std::string folded = Fold(name);
        {
            // Ending this block resets the cached lookup before the insert runs. The id must be
            // copied out before that, since the row is gone after the reset.
            Statement find = hive.Prepare(kFindChildSql);
            if (!find.ok())
                return CodeOf(sqlite3_extended_errcode(hive.db));
            find.Bind(1, id);
            find.Bind(2, folded);
            const int rc = find.Step();
            if (rc == SQLITE_ROW) {
                id = sqlite3_column_int64(find.get(), 0);
                continue;
            }
            if (rc != SQLITE_DONE)
                return CodeOf(sqlite3_extended_errcode(hive.db));
        }
        if (!create)
            return ERROR_FILE_NOT_FOUND;
        Statement add = hive.Prepare(kAddChildSql);
        if (!add.ok())
            return CodeOf(sqlite3_extended_errcode(hive.db));
        add.Bind(1, id);
        add.Bind(2, name);
        add.Bind(3, folded);
        if (add.Step() != SQLITE_DONE)
            return CodeOf(sqlite3_extended_errcode(hive.db));
        // The new row becomes the parent of the next name. It must be read before anything else is
        // inserted through this connection.
        id = sqlite3_last_insert_rowid(hive.db);
    }
    return ERROR_SUCCESS;
}

long SqliteRegistry::Impl::Resolve(HKEY key, Hive*& hive, OpenKey& open) {
    if (IsRoot(key)) {
        long code = ERROR_SUCCESS;
        hive = GetHive(key, code);
        if (!hive)
            return code;
        // A root has no entry in handles; its rights are worked out at each call, so they follow a
        // change of the hive's read-only state at once.
        open = {key, kRootKeyId, GrantedRights(MAXIMUM_ALLOWED, hive->ReadOnly())};
        return ERROR_SUCCESS;
    }
    const auto found = handles.find(key);
    if (found == handles.end())
        return ERROR_INVALID_HANDLE;
    open = found->second;
    long code = ERROR_SUCCESS;
    hive = GetHive(open.root, code);
    return hive ? ERROR_SUCCESS : code;
}

long SqliteRegistry::Impl::ResolveForChange(HKEY key, Hive*& hive, OpenKey& open) {
    const long code = Resolve(key, hive, open);
    if (code != ERROR_SUCCESS)
        return code;
    // A handle keeps the rights granted when it was opened, so the hive is asked again: it may
    // have been marked read-only since.
    if (!(open.rights & KEY_SET_VALUE) || hive->ReadOnly())
        return ERROR_ACCESS_DENIED;
    return ERROR_SUCCESS;
}

// Hands out numbers from 1 up to just below HKEY_CLASSES_ROOT, then starts again at 1, skipping
// those still open. Zero is kept free because OpenOrCreate reports it on failure. A closed number
// is not reused until the counter comes round.
HKEY SqliteRegistry::Impl::NewHandle(const OpenKey& open) {
    while (nextHandle == 0 || IsRoot(nextHandle) || nextHandle >= HKEY_CLASSES_ROOT ||
           handles.count(nextHandle)) {
        nextHandle = nextHandle >= HKEY_CLASSES_ROOT ? 1 : nextHandle + 1;
    }
    const HKEY handle = nextHandle++;
    handles.emplace(handle, open);
    return handle;
}

long SqliteRegistry::Impl::OpenOrCreate(HKEY parent, const std::string& subKey, std::uint32_t samDesired,
                                        bool create, HKEY& result) {
    result = 0;
    Hive* hive = nullptr;
    OpenKey from;
    long code = Resolve(parent, hive, from);
    if (code != ERROR_SUCCESS)
        return code;
    const auto names = SplitSubKey(CString(subKey));
    if (!names)
        return ERROR_INVALID_PARAMETER;
    // Checked before the walk, so asking to write to a missing key of a read-only hive gives
    // ERROR_ACCESS_DENIED, not ERROR_FILE_NOT_FOUND.
    if (hive->ReadOnly() && (samDesired & kWriteRights))
        return ERROR_ACCESS_DENIED;
    std::int64_t id = 0;
    // Looking first without create means that opening an existing key takes no write lock, even
    // through RegCreateKeyEx.
    code = Walk(*hive, from.keyId, *names, false, id);
    if (code == ERROR_FILE_NOT_FOUND && create) {
        if (hive->ReadOnly())
            return ERROR_ACCESS_DENIED;
        // The walk starts over under the write lock, because another process may have added some
        // of the names meanwhile; those are found rather than inserted again. For A\B\C with only
        // A present, B and C are both kept or neither is.
        code = WriteTransaction(*hive, [&] { return Walk(*hive, from.keyId, *names, true, id); });
    }
    if (code != ERROR_SUCCESS)
        return code;
    // Made only after the commit, so no handle refers to a key that was rolled back. An empty path
    // gives a further handle on the same key, to be closed on its own.
    result = NewHandle({from.root, id, GrantedRights(samDesired, hive->ReadOnly())});
    return ERROR_SUCCESS;
}

long SqliteRegistry::RegOpenKeyEx(HKEY root, const std::string& subKey, std::uint32_t samDesired,
                                  HKEY& result) {
    std::lock_guard lock(impl_->mutex);
    return impl_->OpenOrCreate(root, subKey, samDesired, false, result);
}

long SqliteRegistry::RegCreateKeyEx(HKEY root, const std::string& subKey, std::uint32_t /*options*/,
                                    std::uint32_t samDesired, HKEY& result) {
    // Every key of the store is kept; a volatile key is kept like any other.
    std::lock_guard lock(impl_->mutex);
    return impl_->OpenOrCreate(root, subKey, samDesired, true, result);
}

long SqliteRegistry::RegCloseKey(HKEY key) {
    std::lock_guard lock(impl_->mutex);
    // Roots are never stored in handles, so closing one changes nothing and it stays usable.
    if (IsRoot(key))
        return ERROR_SUCCESS;
    return impl_->handles.erase(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

long SqliteRegistry::DeleteKeyTree(HKEY root, const std::string& subKey) {
    std::lock_guard lock(impl_->mutex);
    if (!IsRoot(root))
        return ERROR_INVALID_HANDLE;
    const auto names = SplitSubKey(CString(subKey));
    if (!names)
        return ERROR_INVALID_PARAMETER;
    if (names->empty())
        return ERROR_ACCESS_DENIED;
    long code = ERROR_SUCCESS;
    Hive* hive = impl_->GetHive(root, code);
    if (!hive)
        return code;
    if (hive->ReadOnly())
        return ERROR_ACCESS_DENIED;
    std::int64_t top = 0;
    // The link applies here too: SYSTEM\CurrentControlSet removes ControlSet001. A missing key is
    // an error, unlike in a batch, where it counts as done.
    code = impl_->Walk(*hive, kRootKeyId, *names, false, top);
    if (code != ERROR_SUCCESS)
        return code;
    // Listing, handle check and removal share one transaction, so no other process can add a key
    // below top between them; the mutex keeps handles unchanged.
    return impl_->WriteTransaction(*hive, [&]() -> long {
        std::vector<std::int64_t> tree;
        {
            Statement select = hive->Prepare(kKeyTreeSql);
            if (!select.ok())
                return CodeOf(sqlite3_extended_errcode(hive->db));
            select.Bind(1, top);
            int rc = SQLITE_ROW;
            while ((rc = select.Step()) == SQLITE_ROW)
                tree.push_back(sqlite3_column_int64(select.get(), 0));
            // Only SQLITE_DONE means the list is complete; a partial one could miss a key that is
            // still open.
            if (rc != SQLITE_DONE)
                return CodeOf(sqlite3_extended_errcode(hive->db));
        }
        // Key ids are numbered per hive, so an equal id under another root is a different key.
        for (const auto& [handle, open] : impl_->handles)
            if (open.root == root && std::find(tree.begin(), tree.end(), open.keyId) != tree.end())
                return ERROR_ACCESS_DENIED;
        // Values go first, because both statements find the tree through the keys table. With key
        // 7 above key 9, removing the keys first would leave the values of 9 behind.
        for (const char* sql : {kDeleteTreeValuesSql, kDeleteTreeKeysSql}) {
            Statement remove = hive->Prepare(sql);
            if (!remove.ok())
                return CodeOf(sqlite3_extended_errcode(hive->db));
            remove.Bind(1, top);
            if (remove.Step() != SQLITE_DONE)
                return CodeOf(sqlite3_extended_errcode(hive->db));
        }
        return ERROR_SUCCESS;
    });
}

} // namespace quenvary::platform
