// SPDX-License-Identifier: GPL-3.0-or-later
#include "process/ScanLog.h"

#include <cstdio>

namespace quenvary::process {

namespace {
// Builds the scan log as one text in memory and hands it to the platform's file layer in a single
// call. SaveScanLog copies the rows, asks for the name, gathers the system facts if an earlier
// save has not, and passes all of it to ScanLogText, which takes its time line from ScanTimeText.
// The two text functions work from their arguments alone.
constexpr const char* kLineEnd = "\r\n";
}

std::string ScanTimeText(const QDateTime& now, const QLocale& locale) {
    const QTime time = now.time();
    // Midnight and noon both leave 0 and become 12; 13 leaves 1, so 13:05:09 prints as 01:05:09.
    const int hour12 = time.hour() % 12 == 0 ? 12 : time.hour() % 12;
    char clock[16];
    std::snprintf(clock, sizeof clock, "%02d:%02d:%02d ", hour12, time.minute(), time.second());
    const QString designator = time.hour() < 12 ? locale.amText() : locale.pmText();
    return clock + designator.toStdString() + "[" +
           locale.toString(now.date(), QLocale::LongFormat).toStdString() + "]";
}

std::string ScanLogText(const ProcessRows& rows, const cSystemInfo& system, const QDateTime& now,
                        const QLocale& locale) {
    std::string text;
    text += "Logfile saved using quenvary " + std::to_string(kVersionMajor) + "." +
            std::to_string(kVersionMinor) + "." + std::to_string(kVersionRevision) + kLineEnd;
    text += "Scan saved at: " + ScanTimeText(now, locale) + kLineEnd;
    text += "Platform: " + system.WinName() + "[" + system.WinVersion() + "]" + kLineEnd;
    text += "MSIE: " + system.IEVersion() + kLineEnd + kLineEnd;
    text += std::string("[Running processes]") + kLineEnd;
    for (const ProcessRow& row : rows)
        text += row.path + kLineEnd;
    return text;
}

ScanLog::ScanLog(platform::Platform& platform) : platform_(platform) {}

bool ScanLog::SaveScanLog(const ProcessRows& rows, const std::function<QDateTime()>& clock,
                          const QLocale& locale) {
    // Copied before the dialog runs: the window's events run meanwhile and may rebuild the list.
    const ProcessRows copy = rows;
    const std::string name = platform_.dialogs().GetSaveFileName("*.txt|*.txt");
    // An empty name, or one of blanks alone, ends the save before the system is queried or the
    // clock read.
    if (name.find_first_not_of(' ') == std::string::npos)
        return false;
    if (!systemInfo_)
        systemInfo_.emplace(platform_);
    return platform_.files().WriteWholeFile(name, ScanLogText(copy, *systemInfo_, clock(), locale));
}

} // namespace quenvary::process
