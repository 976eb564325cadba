// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window's title, and the titles and descriptions of its pages, which start-up and the page
// actions both show.

namespace quenvary::app {

const char* const kApplicationTitle = "Quenvary";

const char* const kMemoryTitle = "Memory Optimizer";
const char* const kMemoryDescription =
    "Optimize Ram will free up physical ram used on your computer. To erase memory, "
    "use total amount of memory installed in the computer.";
const char* const kOptionsTitle = "Options";
const char* const kOptionsDescription = "Set Memory optimization options";
const char* const kProcessTitle = "Process Manager";
const char* const kProcessDescription =
    "View all running programs on your computer, and check if these files are safe to run or not!";
const char* const kTuningTitle = "Tune Windows";
const char* const kTuningDescription =
    "You Could use this option to set your system to run for best performance mode or best speed mode";

} // namespace quenvary::app
