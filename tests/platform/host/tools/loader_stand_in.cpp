// SPDX-License-Identifier: GPL-3.0-or-later
// Stands in for Wine's loader in the tests: an executable with the loader's name whose
// arguments name a Windows program. It only waits to be ended.
#include <unistd.h>

int main() {
    for (;;)
        ::pause();
}
