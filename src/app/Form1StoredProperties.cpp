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
Begin LinkLabel LinkLabel5
   BackColor = 16777215
   ForeColor = 16711680
   BeginProperty Font {0BE35203-8F91-11CE-9DE3-00AA004BB851}
      Name = "Arial"
      Size = 8.25
      Charset = 0
      Weight = 400
      Underline = -1   'True
      Italic = 0       'False
      Strikethrough = 0 'False
   EndProperty
   Caption = "Visit Quenvary Docs"
   MouseIcon = "PointingHand"
   MousePointer = 99
   BeginProperty FontActive {0BE35203-8F91-11CE-9DE3-00AA004BB851}
      Name = "Arial"
      Size = 8.25
      Charset = 0
      Weight = 700
      Underline = -1   'True
      Italic = 0       'False
      Strikethrough = 0 'False
   EndProperty
   ForeColorActive = 8388608
   BackColorActive = 16777215
End
Begin LinkLabel LinkLabel4
   BackColor = 16777215
   ForeColor = 16711680
   BeginProperty Font {0BE35203-8F91-11CE-9DE3-00AA004BB851}
      Name = "Arial"
      Size = 8.25
      Charset = 0
      Weight = 400
      Underline = -1   'True
      Italic = 0       'False
      Strikethrough = 0 'False
   EndProperty
   Caption = "Visit Quenvary Lookup"
   MouseIcon = "PointingHand"
   MousePointer = 99
   BeginProperty FontActive {0BE35203-8F91-11CE-9DE3-00AA004BB851}
      Name = "Arial"
      Size = 8.25
      Charset = 0
      Weight = 700
      Underline = -1   'True
      Italic = 0       'False
      Strikethrough = 0 'False
   EndProperty
   ForeColorActive = 8388608
   BackColorActive = 16777215
End
Begin LinkLabel LinkLabel1
   BackColor = 16777215
   ForeColor = 16711680
   BeginProperty Font {0BE35203-8F91-11CE-9DE3-00AA004BB851}
      Name = "Arial"
      Size = 8.25
      Charset = 0
      Weight = 400
      Underline = -1   'True
      Italic = 0       'False
      Strikethrough = 0 'False
   EndProperty
   Caption = "Read more about "
   MouseIcon = "PointingHand"
   MousePointer = 99
   BeginProperty FontActive {0BE35203-8F91-11CE-9DE3-00AA004BB851}
      Name = "Arial"
      Size = 8.25
      Charset = 0
      Weight = 700
      Underline = -1   'True
      Italic = 0       'False
      Strikethrough = 0 'False
   EndProperty
   ForeColorActive = 8388608
   BackColorActive = 16777215
End
Begin LinkLabel LinkLabel2
   BackColor = 16777215
   ForeColor = 16711680
   BeginProperty Font {0BE35203-8F91-11CE-9DE3-00AA004BB851}
      Name = "Arial"
      Size = 8.25
      Charset = 0
      Weight = 400
      Underline = -1   'True
      Italic = 0       'False
      Strikethrough = 0 'False
   EndProperty
   Caption = "Terminate This Process"
   MouseIcon = "PointingHand"
   MousePointer = 99
   BeginProperty FontActive {0BE35203-8F91-11CE-9DE3-00AA004BB851}
      Name = "Arial"
      Size = 8.25
      Charset = 0
      Weight = 700
      Underline = -1   'True
      Italic = 0       'False
      Strikethrough = 0 'False
   EndProperty
   ForeColorActive = 8388608
   BackColorActive = 16777215
End
Begin LinkLabel LinkLabel3
   BackColor = 16777215
   ForeColor = 16711680
   BeginProperty Font {0BE35203-8F91-11CE-9DE3-00AA004BB851}
      Name = "Arial"
      Size = 8.25
      Charset = 0
      Weight = 400
      Underline = -1   'True
      Italic = 0       'False
      Strikethrough = 0 'False
   EndProperty
   Caption = "Save Logfile"
   MouseIcon = "PointingHand"
   MousePointer = 99
   BeginProperty FontActive {0BE35203-8F91-11CE-9DE3-00AA004BB851}
      Name = "Arial"
      Size = 8.25
      Charset = 0
      Weight = 700
      Underline = -1   'True
      Italic = 0       'False
      Strikethrough = 0 'False
   EndProperty
   ForeColorActive = 8388608
   BackColorActive = 16777215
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
