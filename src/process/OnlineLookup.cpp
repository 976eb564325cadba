// SPDX-License-Identifier: GPL-3.0-or-later
#include "process/OnlineLookup.h"

namespace quenvary::process {

// Works byte by byte, so a UTF-8 letter of two bytes becomes two escapes: C3 A9 gives "%C3%A9".
// "%" itself is escaped too, as "%25", so decoding gives back the exact value.
std::string EncodeQueryValue(std::string_view value) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(value.size());
    for (const char c : value) {
        // Where char is signed, a byte above 7F would be negative and its shifted value no valid
        // index into kHex.
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                           (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' || byte == '~';
        if (plain) {
            encoded += c;
        } else {
            encoded += '%';
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 0x0F];
        }
    }
    return encoded;
}

// An empty file sends "sz=0", which stays distinct from the empty sz of an unknown size.
std::string SingleProcessAddress(const std::string& base, const std::string& name, const LookupFileFacts& facts) {
    return base + "/info.asp?fname=" + EncodeQueryValue(name) +
           "&sz=" + (facts.size ? std::to_string(*facts.size) : std::string()) +
           "&faname=" + EncodeQueryValue(facts.companyName) + "&fdesc=" + EncodeQueryValue(facts.fileDescription) +
           "&ver=" + EncodeQueryValue(facts.fileVersion) + "&s=2";
}

std::string AllProcessesAddress(const std::string& base, const ProcessRows& rows) {
    std::string files;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        files += EncodeQueryValue(rows[i].name);
        // This "|" stays raw as the separator; one inside a name was already encoded as "%7C", so
        // the two cannot be confused.
        if (i + 1 < rows.size())
            files += '|';
    }
    // The count is made signed before subtracting, so an empty list gives p=-1 instead of wrapping
    // to a huge number; three rows give p=2.
    return base + "/process.asp?files=" + files + "&s=2&p=" + std::to_string(static_cast<long long>(rows.size()) - 1);
}

OnlineLookup::OnlineLookup(platform::Platform& platform, SiteReader site, FactsReader facts)
    : platform_(platform), site_(std::move(site)), facts_(std::move(facts)) {}

void OnlineLookup::Open(const std::string& address) {
    if (address.empty())
        return;
    platform_.shell().ShellExecute("OPEN", address, "", platform_.system().ApplicationFolder(),
                                   platform::SW_HIDE);
}

// currentRow is the caller's own variable: the change from 0 to 1 stays with the caller, even when
// the list is empty and nothing opens.
void OnlineLookup::LookUpSelectedProcess(const ProcessRows& rows, int& currentRow) {
    if (currentRow == 0)
        currentRow = 1;
    if (currentRow < 1 || static_cast<std::size_t>(currentRow) > rows.size())
        return;
    // Copies: the facts reader may pump window messages, and a rebuild may replace the rows.
    const ProcessRow row = rows[static_cast<std::size_t>(currentRow) - 1];
    // Without a facts reader the lookup still goes ahead, with the name alone and the other values
    // empty.
    const LookupFileFacts facts = facts_ ? facts_(row.path) : LookupFileFacts{};
    const LookupSite site = site_ ? site_() : LookupSite{};
    Open(site.base ? SingleProcessAddress(*site.base, row.name, facts) : site.standInPage);
}

void OnlineLookup::LookUpAllProcesses(const ProcessRows& rows) {
    // The rows are copied before messages are pumped: a click may rebuild the list meanwhile.
    const ProcessRows copy = rows;
    // Pumps once per row, counting the copy, because rows itself may change size during a pump.
    for (std::size_t i = 0; i < copy.size(); ++i)
        platform_.clock().PumpMessages();
    // Read after the pumping, so a site changed by one of those messages already applies to this
    // lookup.
    const LookupSite site = site_ ? site_() : LookupSite{};
    Open(site.base ? AllProcessesAddress(*site.base, copy) : site.standInPage);
}

} // namespace quenvary::process
