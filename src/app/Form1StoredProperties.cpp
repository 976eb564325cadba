// SPDX-License-Identifier: GPL-3.0-or-later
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
' The page buttons and "Optimize": flat, white bold captions on the solid-colour pictures.
Begin StyleButton StyleButton4
   btype = 8
   tx = "Process"
   enab = -1         'True
   font = "Arial, 8.25, Bold"
   coltype = 2
   focusr = 0        'False
   bcol = 16777215
   bcolo = 14614270
   fcol = 16777215
   fcolo = 16777215
   mcol = 16777215
   mptr = 1
   micon = ""
   picn = "Fill 125 37 &HB78F77"
   pich = "Fill 125 37 &HCDA996"
   umcol = -1        'True
   soft = 0   'False
   picpos = 4
   ngrey = 0         'False
   fx = 0
   hand = 0          'False
   check = 0         'False
   value = 0         'False
End
Begin StyleButton StyleButton5
   btype = 8
   tx = "Main Window"
   enab = -1         'True
   font = "Arial, 8.25, Bold"
   coltype = 2
   focusr = 0        'False
   bcol = 16777215
   bcolo = 14614270
   fcol = 16777215
   fcolo = 16777215
   mcol = 16777215
   mptr = 1
   micon = ""
   picn = "Fill 125 37 &HB78F77"
   pich = "Fill 125 37 &HCDA996"
   umcol = -1        'True
   soft = 0   'False
   picpos = 4
   ngrey = 0         'False
   fx = 0
   hand = 0          'False
   check = 0         'False
   value = 0         'False
End
Begin StyleButton StyleButton3
   btype = 8
   tx = "Options"
   enab = -1         'True
   font = "Arial, 8.25, Bold"
   coltype = 2
   focusr = 0        'False
   bcol = 16777215
   bcolo = 14614270
   fcol = 16777215
   fcolo = 16777215
   mcol = 16777215
   mptr = 1
   micon = ""
   picn = "Fill 125 37 &HB78F77"
   pich = "Fill 125 37 &HCDA996"
   umcol = -1        'True
   soft = 0   'False
   picpos = 4
   ngrey = 0         'False
   fx = 0
   hand = 0          'False
   check = 0         'False
   value = 0         'False
End
Begin StyleButton Command1
   btype = 8
   tx = "Optimize"
   enab = -1         'True
   font = "Arial, 8.25, Bold"
   coltype = 2
   focusr = 0        'False
   bcol = 16777215
   bcolo = 14614270
   fcol = 16777215
   fcolo = 16777215
   mcol = 16777215
   mptr = 1
   micon = ""
   picn = "Fill 125 37 &HB78F77"
   pich = "Fill 125 37 &HCDA996"
   umcol = -1        'True
   soft = 0   'False
   picpos = 4
   ngrey = 0         'False
   fx = 0
   hand = 0          'False
   check = 0         'False
   value = 0         'False
End
Begin StyleButton StyleButton7
   btype = 8
   tx = "Tune Windows"
   enab = -1         'True
   font = "Arial, 8.25, Bold"
   coltype = 2
   focusr = 0        'False
   bcol = 16777215
   bcolo = 14614270
   fcol = 16777215
   fcolo = 16777215
   mcol = 16777215
   mptr = 1
   micon = ""
   picn = "Fill 125 37 &HB78F77"
   pich = "Fill 125 37 &HCDA996"
   umcol = -1        'True
   soft = 0   'False
   picpos = 4
   ngrey = 0         'False
   fx = 0
   hand = 0          'False
   check = 0         'False
   value = 0         'False
End
' The tuning presets: as the page buttons, regular captions, no colour change under the pointer.
Begin StyleButton StyleButton9
   btype = 8
   tx = "Optimize for Speed"
   enab = -1         'True
   font = "Arial, 8.25"
   coltype = 2
   focusr = 0        'False
   bcol = 16777215
   bcolo = 16777215
   fcol = 16777215
   fcolo = 16777215
   mcol = 16777215
   mptr = 1
   micon = ""
   picn = "Fill 125 37 &HB78F77"
   pich = "Fill 125 37 &HCDA996"
   umcol = -1        'True
   soft = 0   'False
   picpos = 4
   ngrey = 0         'False
   fx = 0
   hand = 0          'False
   check = 0         'False
   value = 0         'False
End
Begin StyleButton StyleButton10
   btype = 8
   tx = "Optimize for low memo"
   enab = -1         'True
   font = "Arial, 8.25"
   coltype = 2
   focusr = 0        'False
   bcol = 16777215
   bcolo = 16777215
   fcol = 16777215
   fcolo = 16777215
   mcol = 16777215
   mptr = 1
   micon = ""
   picn = "Fill 125 37 &HB78F77"
   pich = "Fill 125 37 &HCDA996"
   umcol = -1        'True
   soft = 0   'False
   picpos = 4
   ngrey = 0         'False
   fx = 0
   hand = 0          'False
   check = 0         'False
   value = 0         'False
End
Begin StyleButton StyleButton8
   btype = 8
   tx = "Best Speed"
   enab = -1         'True
   font = "Arial, 8.25"
   coltype = 2
   focusr = 0        'False
   bcol = 16777215
   bcolo = 16777215
   fcol = 16777215
   fcolo = 16777215
   mcol = 16777215
   mptr = 1
   micon = ""
   picn = "Fill 125 37 &HB78F77"
   pich = "Fill 125 37 &HCDA996"
   umcol = -1        'True
   soft = 0   'False
   picpos = 4
   ngrey = 0         'False
   fx = 0
   hand = 0          'False
   check = 0         'False
   value = 0         'False
End
Begin StyleButton StyleButton11
   btype = 8
   tx = "Best effects"
   enab = -1         'True
   font = "Arial, 8.25"
   coltype = 2
   focusr = 0        'False
   bcol = 16777215
   bcolo = 16777215
   fcol = 16777215
   fcolo = 16777215
   mcol = 16777215
   mptr = 1
   micon = ""
   picn = "Fill 125 37 &HB78F77"
   pich = "Fill 125 37 &HCDA996"
   umcol = -1        'True
   soft = 0   'False
   picpos = 4
   ngrey = 0         'False
   fx = 0
   hand = 0          'False
   check = 0         'False
   value = 0         'False
End
' The footer's buttons, shaded.
Begin StyleButton Command6
   btype = 14
   tx = "Check All Processes Online"
   enab = -1         'True
   font = "Arial, 8.25, Bold"
   coltype = 2
   focusr = 0        'False
   bcol = 16777215
   bcolo = 14737632
   fcol = 0
   fcolo = 12582912
   mcol = 16777215
   mptr = 1
   micon = ""
   picn = ""
   pich = ""
   umcol = -1        'True
   soft = -1  'True
   picpos = 4
   ngrey = 0         'False
   fx = 0
   hand = 0          'False
   check = 0         'False
   value = 0         'False
End
Begin StyleButton StyleButton1
   btype = 14
   tx = "End"
   enab = -1         'True
   font = "Arial, 8.25, Bold"
   coltype = 2
   focusr = 0        'False
   bcol = 16777215
   bcolo = 14737632
   fcol = 0
   fcolo = 12582912
   mcol = 16777215
   mptr = 1
   micon = ""
   picn = ""
   pich = ""
   umcol = -1        'True
   soft = -1  'True
   picpos = 4
   ngrey = 0         'False
   fx = 0
   hand = 0          'False
   check = 0         'False
   value = 0         'False
End
Begin StyleButton StyleButton12
   btype = 14
   tx = "Help"
   enab = -1         'True
   font = "Arial, 8.25, Bold"
   coltype = 2
   focusr = 0        'False
   bcol = 16777215
   bcolo = 14737632
   fcol = 0
   fcolo = 12582912
   mcol = 16777215
   mptr = 1
   micon = ""
   picn = ""
   pich = ""
   umcol = -1        'True
   soft = -1  'True
   picpos = 4
   ngrey = 0         'False
   fx = 0
   hand = 0          'False
   check = 0         'False
   value = 0         'False
End
' The system's own push buttons; their stored colours give way to the system colours.
Begin StyleButton StyleButton2
   btype = 2
   tx = "Save Settings"
   enab = -1         'True
   font = "Verdana, 8.25"
   coltype = 1
   focusr = 0        'False
   bcol = 16777215
   bcolo = 14614270
   fcol = 0
   fcolo = 0
   mcol = 16777215
   mptr = 1
   micon = ""
   picn = "SaveSettings"
   pich = ""
   umcol = -1        'True
   soft = 0   'False
   picpos = 0
   ngrey = 0         'False
   fx = 0
   hand = 0          'False
   check = 0         'False
   value = 0         'False
End
Begin StyleButton StyleButton6
   btype = 2
   tx = "Kill Process"
   enab = -1         'True
   font = "Verdana, 8.25"
   coltype = 1
   focusr = 0        'False
   bcol = 16777215
   bcolo = 14614270
   fcol = 0
   fcolo = 0
   mcol = 16777215
   mptr = 1
   micon = ""
   picn = ""
   pich = ""
   umcol = -1        'True
   soft = 0   'False
   picpos = 0
   ngrey = 0         'False
   fx = 0
   hand = 0          'False
   check = 0         'False
   value = 0         'False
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

// Parses the built-in layout text, writes whatever the parser complained about to standard error,
// and hands back the result even when there were complaints. A mistake in the text therefore
// neither stops the program here nor reaches the caller as an error. Despite its name, nothing in
// this function prevents a second parse: each call would read the text and print the complaints
// again. The single run comes from the static variable in Form1StoredProperties, its one caller,
// so other code should ask that function instead.
support::StoredLayout ReadOnce() {
    // The text is a raw string, so the parser gets it exactly as written: in HDDriveLetter = "C:\"
    // the backslash is an ordinary character and does not escape the closing quote. A closing
    // parenthesis directly followed by a double quote would end the literal early, so no value may
    // contain that pair. Names repeat inside a LinkLabel block: Weight is 400 under Font and 700
    // under FontActive, so a value belongs to its nested BeginProperty group and not just to its
    // control. The array is constexpr, hence ready before any code runs.
    support::StoredLayout layout = support::ReadStoredLayout(kStoredLayout);
    // Problems are printed only after the whole text has been read, one line for each, in the
    // order the parser stored them; an empty list prints nothing. Because the parsed result is
    // kept, a problem appears once per program run and not once per control: with two problems and
    // ten controls asking for their properties, two lines come out, not twenty. Standard error is
    // used, so no message box interrupts the building of the window. Someone editing the layout
    // text should look there after the first start.
    for (const std::string& problem : layout.problems)
        std::cerr << "quenvary: the window's stored control properties, " << problem << '\n';
    // The problems list travels with the layout, so a caller can still inspect it after the lines
    // are printed. Returning the local variable by its plain name lets the compiler build it
    // directly in the caller's static variable, or move it there; wrapping it in std::move would
    // rule out the first.
    return layout;
}

} // namespace

// Gives every caller the same parsed layout, read from the text on the first call and from memory
// afterwards. Form1::BuildHiddenControls, for example, calls it while the window is being
// constructed and looks up "ProgressBar1" in the result. The text has no block of that name, so
// asking for a control without one is ordinary use, and a missing block must not be treated as a
// fault in the text. The reference is const because the object is shared: a change made for one
// control would be seen by all later callers.
const support::StoredLayout& Form1StoredProperties() {
    // A static variable inside a function is initialised when control first reaches it, and the
    // language makes other threads arriving meanwhile wait, so no lock or "already read" flag is
    // needed. If the parse throws, the variable counts as uninitialised and the next call tries
    // again. Keeping it here and not at namespace scope also means that code running before main
    // can call this function without depending on the order in which source files are initialised.
    // The layout is not read again later, so it stays fixed for the whole run.
    static const support::StoredLayout layout = ReadOnce();
    // Later calls come straight here without parsing or printing. The reference, and references to
    // parts of the layout, stay usable until static objects are destroyed at normal program exit,
    // since the object is neither replaced nor changed. Callers need not copy it, but the
    // destructor of a static object that was constructed before the first call must not use it,
    // because the layout is destroyed earlier than that object.
    return layout;
}

} // namespace quenvary::app
