#include "app/Form1StoredProperties.h"

#include <iostream>

namespace quenvary::app {

namespace {

// The window's stored control properties. Every property not listed has its value for an
// absent key.
constexpr char kStoredLayout[] = R"(
Begin LevelMonitor LevelMonitor1
   Appearance = 0
   CPUMonitorDisplayed = 0   'False
   PageFileDisplayed = 0     'False
   VirtualMemoryDisplayed = 0 'False
   HDMonitorDisplayed = 0    'False
   UpdateInterval = 100
   HDDriveLetter = "C:\"
End
Begin LevelMonitor LevelMonitor2
   Appearance = 0
   PageFileDisplayed = 0     'False
   VirtualMemoryDisplayed = 0 'False
   MemoryLoadDisplayed = 0   'False
   HDMonitorDisplayed = 0    'False
   UpdateInterval = 100
   HDDriveLetter = "C:\"
End
Begin TrayIcon TrayIcon1
   ToolTip = ""
   Visible = 0   'False
End
Begin TrayText TrayText1
   BackColor = 0
   scrolltext = ""
End
)";

support::StoredLayout ReadOnce() {
    support::StoredLayout layout = support::ReadStoredLayout(kStoredLayout);
    for (const std::string& problem : layout.problems)
        std::cerr << "quenvary: the window's stored control properties, " << problem << '\n';
    return layout;
}

} // namespace

const support::StoredLayout& Form1StoredProperties() {
    static const support::StoredLayout layout = ReadOnce();
    return layout;
}

} // namespace quenvary::app
