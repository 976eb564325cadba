// SPDX-License-Identifier: GPL-3.0-or-later
// Processes of unusual shape for the tests of listing and ending, each waiting to be ended:
//   leader-exits    the main thread ends (pthread_exit) while a second thread goes on
//   pose NAME       hides its program (not dumpable) and calls itself NAME, as any process may
#include <cstring>
#include <pthread.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

void* WaitForever(void*) {
    for (;;)
        ::pause();
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "leader-exits") == 0) {
        pthread_t thread;
        if (::pthread_create(&thread, nullptr, WaitForever, nullptr) != 0)
            return 2;
        ::pthread_exit(nullptr);
    }
    if (argc == 3 && std::strcmp(argv[1], "pose") == 0) {
        if (::prctl(PR_SET_DUMPABLE, 0) != 0 || ::prctl(PR_SET_NAME, argv[2]) != 0)
            return 2;
        WaitForever(nullptr);
    }
    return 1;
}
