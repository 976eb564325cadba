// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Checks that must run with an ordinary user's rights. CI and the developers run the tests as
// the superuser, whose rights hide what an ordinary user meets (a read-only folder, another
// user's process), so such a check drops its rights itself, in a child process.
#include <cerrno>
#include <filesystem>
#include <functional>
#include <vector>
#include <grp.h>
#include <pwd.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quenvary::testing {

// The user the checks run as: "nobody", as every Debian system has it.
inline const passwd* OrdinaryUser() {
    static const passwd user = [] {
        passwd found{};
        if (const passwd* nobody = ::getpwnam("nobody"))
            found = *nobody;
        return found;
    }();
    return user.pw_name ? &user : nullptr;
}

// Runs check in a child process as the ordinary user (as the current user when that is not the
// superuser) and gives its exit status: 0 when it held. The folders given are handed over to
// that user first, so the check can work in them. 125 when the rights could not be dropped,
// 128 + the signal when the child was killed.
inline int RunAsOrdinaryUser(const std::function<int()>& check,
                             const std::vector<std::filesystem::path>& handOver = {}) {
    const passwd* user = OrdinaryUser();
    const bool superuser = ::geteuid() == 0;
    if (superuser) {
        if (!user)
            return 125;
        for (const auto& folder : handOver)
            if (::chown(folder.c_str(), user->pw_uid, user->pw_gid) != 0)
                return 125;
    }
    const pid_t child = ::fork();
    if (child < 0)
        return 125;
    if (child == 0) {
        if (superuser && (::setgroups(0, nullptr) != 0 || ::setresgid(user->pw_gid, user->pw_gid, user->pw_gid) != 0 ||
                          ::setresuid(user->pw_uid, user->pw_uid, user->pw_uid) != 0))
            ::_exit(125);
        ::_exit(check());
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR)
            return 125;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace quenvary::testing
