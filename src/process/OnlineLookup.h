// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/Platform.h"
#include "process/ProcessRow.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quenvary::process {

// What the single-process page is told about the row's file.
struct LookupFileFacts {
    std::optional<std::uint64_t> size; // nothing: the size could not be read, and sz stays empty
    std::string companyName;
    std::string fileDescription;
    std::string fileVersion;
};

// Where lookups go: the site's base address (scheme and host, no trailing "/"), or, when no
// site is set, a page shipped with the program that is opened instead; with neither, nothing
// is opened.
struct LookupSite {
    std::optional<std::string> base;
    std::string standInPage;
};

// A query value with every byte other than letters, digits and "-._~" written as %XX, so a
// blank, "&", "=", "#", "|" or a non-ASCII letter in a name stays inside its own value.
std::string EncodeQueryValue(std::string_view value);

// base + "/info.asp?fname=…&sz=…&faname=…&fdesc=…&ver=…&s=2".
std::string SingleProcessAddress(const std::string& base, const std::string& name, const LookupFileFacts& facts);
// base + "/process.asp?files=a|b|c&s=2&p=<rows - 1>"; each name is encoded, the "|" between
// names is kept.
std::string AllProcessesAddress(const std::string& base, const ProcessRows& rows);

// Opens the lookup site's information pages in the default browser.
class OnlineLookup {
public:
    using SiteReader = std::function<LookupSite()>;
    using FactsReader = std::function<LookupFileFacts(const std::string& path)>;

    // site is read anew for every lookup; facts reads a file's size and version strings.
    OnlineLookup(platform::Platform& platform, SiteReader site, FactsReader facts);

    // The page about row currentRow (a 0 becomes 1); nothing with an empty list or a row that
    // is not in it.
    void LookUpSelectedProcess(const ProcessRows& rows, int& currentRow);
    // The page about every row, in list order.
    void LookUpAllProcesses(const ProcessRows& rows);

private:
    void Open(const std::string& address);

    platform::Platform& platform_;
    SiteReader site_;
    FactsReader facts_;
};

} // namespace quenvary::process
