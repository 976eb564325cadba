// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/Platform.h"
#include "process/ProcessRow.h"
#include "process/SystemInfo.h"
#include "support/Version.h"

#include <QDateTime>
#include <QLocale>

#include <functional>
#include <optional>
#include <string>

namespace quenvary::process {

// "hh:mm:ss AM[long date]": the time on the 12-hour clock with the locale's AM or PM text,
// then the locale's long date in brackets.
std::string ScanTimeText(const QDateTime& now, const QLocale& locale);

// The whole log: the header about the program, the time and the system, an empty line,
// "[Running processes]" and each row's path in list order; every line ends with CR LF.
std::string ScanLogText(const ProcessRows& rows, const cSystemInfo& system, const QDateTime& now,
                        const QLocale& locale);

// Saves the process list as a text file chosen in a Save dialog. Keeps one cSystemInfo, made
// by the first save.
class ScanLog {
public:
    explicit ScanLog(platform::Platform& platform);

    // Asks for a file name ("*.txt") and writes the log there, exactly under that name. True
    // when written. A cancelled dialog writes nothing; a file that cannot be written keeps its
    // old content. The scan time is read from clock once the user has chosen the name, so the
    // log tells when it was saved, not when the dialog opened.
    bool SaveScanLog(const ProcessRows& rows, const std::function<QDateTime()>& clock, const QLocale& locale);

private:
    platform::Platform& platform_;
    std::optional<cSystemInfo> systemInfo_;
};

} // namespace quenvary::process
