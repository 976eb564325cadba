// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quenvary::support {

// Orders texts without regard to letter case (ASCII), so "MemoryColor" and "memorycolor" are one
// key.
struct CaseInsensitiveLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
};

// A font as a control keeps it. Bold is a weight of 700 and more.
struct StoredFont {
    std::string Name = "MS Sans Serif";
    double Size = 8.25;
    std::int32_t Weight = 400;
    bool Italic = false;
    bool Underline = false;
    bool Strikethrough = false;
    std::int32_t Charset = 0;

    bool Bold() const { return Weight >= 700; }
    bool operator==(const StoredFont&) const = default;
};

// The persisted properties of one reusable control: named texts whose keys compare without
// regard to case. A typed read gives its default when the key is absent or its text is not a
// value of that type, so a damaged entry never stops a control from loading.
class PropertyBag {
public:
    std::optional<std::string> Read(std::string_view key) const;
    void Write(std::string_view key, std::string value);
    void Remove(std::string_view key);
    bool Contains(std::string_view key) const { return entries_.find(key) != entries_.end(); }
    const std::map<std::string, std::string, CaseInsensitiveLess>& entries() const { return entries_; }

    // A whole number ("-12", or "&HFF80FF" in hexadecimal, an optional trailing "&") within
    // [least, most].
    std::int64_t ReadInteger(std::string_view key, std::int64_t fallback, std::int64_t least,
                             std::int64_t most) const;
    // "True" / "False" in any case, or a whole number (0 is False, any other True).
    bool ReadBoolean(std::string_view key, bool fallback) const;
    // A text, written between double quotes in the stored layout.
    std::string ReadText(std::string_view key, std::string fallback) const;
    // A number with an optional fraction ("8.25") within [least, most].
    double ReadNumber(std::string_view key, double fallback, double least, double most) const;

    // A font is stored as the entries "<key>.Name", "<key>.Size", "<key>.Weight", "<key>.Italic",
    // "<key>.Underline", "<key>.Strikethrough" and "<key>.Charset". Without any of them the
    // fallback is read; a missing or unreadable one keeps the fallback's value.
    StoredFont ReadFont(std::string_view key, const StoredFont& fallback) const;
    void WriteFont(std::string_view key, const StoredFont& font);
    void RemoveFont(std::string_view key);

private:
    std::map<std::string, std::string, CaseInsensitiveLess> entries_;
};

// The stored layout of a window: the persisted properties of each of its reusable controls, in
// blocks of the form
//     Begin <ClassName> <ControlName>
//        Key = Value      ' a comment
//        BeginProperty Font {guid}
//           Name = "Arial"   ' read as the entry "Font.Name"
//        EndProperty
//     End
// Control names compare without regard to case. A line that is none of these is skipped and
// named in problems, with its line number, so a damaged layout says what it dropped.
struct StoredLayout {
    std::map<std::string, PropertyBag, CaseInsensitiveLess> controls;
    std::vector<std::string> problems;

    // The control's properties; an empty bag (every property at its default) when the layout
    // has none for it.
    const PropertyBag& PropertiesOf(std::string_view controlName) const;
};

StoredLayout ReadStoredLayout(std::string_view text);

// A text as the stored layout writes it: between double quotes, a quote doubled.
std::string QuotedText(std::string_view text);

} // namespace quenvary::support
