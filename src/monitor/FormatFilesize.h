// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QLocale>

#include <string>

namespace quenvary::monitor {

// A byte count as a short text: up to 1024 in bytes ("#,##0 B"), below 1048576 in whole
// kilobytes ("###,###,##0 K"), below 1073741824 in megabytes with two decimals
// ("###,###,##0.00 MB"), above in gigabytes ("###,###,##0.00 GB"). Digits are grouped by threes
// with the locale's grouping symbol and the decimals follow its decimal symbol; halves round
// upward.
std::string FormatFilesize(double nValue, const QLocale& locale);

} // namespace quenvary::monitor
