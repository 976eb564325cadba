// SPDX-License-Identifier: GPL-3.0-or-later
// Linked into every test program. The toolkit's font and display libraries keep their first
// configuration until the process ends; that memory is not ours to free, and reporting it would
// hide the leaks that are ours. The same holds for the bus connections the toolkit opens.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n"
           "leak:libQt6Gui.so\n"
           "leak:libQt6DBus.so\n";
}
