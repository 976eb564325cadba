// SPDX-License-Identifier: GPL-3.0-or-later
// .reg text is outside input, and the writer must write whatever the store holds so that the
// reader gives it back. The first byte picks what the rest is:
// - even: a .reg file, REGEDIT4 or version 5, UTF-8 or UTF-16LE. Whatever reads is applied to a
//   fresh in-memory store; that store's export must read back into a second store whose export
//   is the same text, and its version 5 export must read as the same changes.
// - odd: a key name, a value name and data (split at the first two 0xFF bytes), with the kind
//   from the first byte; written as a .reg file in each form, read back, the same names, kind
//   and bytes.
#include "platform/store/SqliteRegistry.h"
#include "registry/RegFile.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace quenvary::platform;
using namespace quenvary::registry;

void Require(bool condition) {
    if (!condition)
        std::abort();
}

bool SameChanges(const ParsedRegFile& a, const ParsedRegFile& b) {
    if (a.changes.size() != b.changes.size())
        return false;
    for (std::size_t i = 0; i < a.changes.size(); ++i) {
        const RegistryChange& x = a.changes[i];
        const RegistryChange& y = b.changes[i];
        if (x.kind != y.kind || x.root != y.root || x.subKey != y.subKey || x.valueName != y.valueName ||
            x.type != y.type || x.data != y.data)
            return false;
    }
    return true;
}

std::string ExportRoots(SqliteRegistry& store, const std::vector<HKEY>& roots) {
    std::string all;
    for (const HKEY root : roots) {
        std::ostringstream text;
        Require(ExportKeyTree(store, root, "", text) == ERROR_SUCCESS);
        all += text.str();
    }
    return all;
}

void TextRoundTrip(std::string_view text) {
    const ParsedRegFile parsed = ParseRegFile(text);
    if (!parsed.ok()) {
        Require(parsed.errorLine >= 1 && !parsed.error.empty() && parsed.changes.empty());
        return;
    }
    Require(parsed.lines.size() == parsed.changes.size());
    std::vector<HKEY> roots;
    for (const RegistryChange& change : parsed.changes)
        if (std::find(roots.begin(), roots.end(), change.root) == roots.end())
            roots.push_back(change.root);

    SqliteRegistry first({"", nullptr});
    std::size_t failedAt = 0;
    if (first.ApplyChanges(parsed.changes, failedAt) != ERROR_SUCCESS)
        return; // a name the store does not take (a value name over its length)
    const std::string exported = ExportRoots(first, roots);

    // The second store is emptied of the keys a new store starts with: an import adds to a
    // store, and the first may have deleted some of them.
    SqliteRegistry second({"", nullptr});
    for (const HKEY root : roots) {
        std::string child;
        while (second.RegEnumKeyEx(root, 0, child) == ERROR_SUCCESS)
            Require(second.DeleteKeyTree(root, child) == ERROR_SUCCESS);
    }
    for (const HKEY root : roots) {
        std::ostringstream one, five;
        Require(ExportKeyTree(first, root, "", one) == ERROR_SUCCESS);
        Require(ExportKeyTree(first, root, "", five, RegFileForm::Version5) == ERROR_SUCCESS);
        const ParsedRegFile reread = ParseRegFile(one.str());
        Require(reread.ok());
        Require(SameChanges(ParseRegFile(five.str()), reread));
        Require(second.ApplyChanges(reread.changes, failedAt) == ERROR_SUCCESS);
    }
    Require(ExportRoots(second, roots) == exported);
}

void ValueRoundTrip(std::uint8_t selector, std::string_view rest) {
    const std::size_t a = rest.find('\xFF');
    const std::size_t b = a == std::string_view::npos ? a : rest.find('\xFF', a + 1);
    std::string keyName(rest.substr(0, a).substr(0, 255));
    const std::string valueName(a == std::string_view::npos ? std::string_view()
                                                            : rest.substr(a + 1, b - a - 1));
    const std::string_view bytes = b == std::string_view::npos ? std::string_view() : rest.substr(b + 1);
    for (char& c : keyName)
        if (c == '\\' || c == '\0')
            c = '_';
    if (keyName.empty() || valueName.find('\0') != std::string::npos)
        return;
    const std::uint32_t types[] = {REG_SZ,       REG_EXPAND_SZ, REG_BINARY, REG_DWORD,
                                   REG_MULTI_SZ, REG_NONE,      11,         0xFFFFFFFF};
    const std::uint32_t type = types[(selector >> 1) % std::size(types)];
    const std::vector<std::uint8_t> data(bytes.begin(), bytes.end());

    for (const RegFileForm form : {RegFileForm::Regedit4, RegFileForm::Version5}) {
        std::ostringstream text;
        RegFileWriter writer(text, form);
        writer.Key(HKEY_CURRENT_USER, "Software\\" + keyName);
        writer.Value(valueName, type, data);
        writer.Finish();
        const ParsedRegFile parsed = ParseRegFile(text.str());
        Require(parsed.ok() && parsed.changes.size() == 2);
        Require(parsed.changes[0].kind == RegistryChange::Kind::CreateKey);
        Require(parsed.changes[0].root == HKEY_CURRENT_USER &&
                parsed.changes[0].subKey == "Software\\" + keyName);
        const RegistryChange& value = parsed.changes[1];
        Require(value.kind == RegistryChange::Kind::SetValue && value.subKey == parsed.changes[0].subKey);
        Require(value.valueName == valueName && value.type == type && value.data == data);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    if (size == 0)
        return 0;
    const std::string_view rest(reinterpret_cast<const char*>(bytes) + 1, size - 1);
    if (bytes[0] % 2 == 0)
        TextRoundTrip(rest);
    else
        ValueRoundTrip(bytes[0], rest);
    return 0;
}
