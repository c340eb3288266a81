#pragma once

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Whether a case that cannot get the namespace it needs must fail rather than skip: under CI
// (the CI variable set, as CI services do) a skip would count as a pass that nobody sees.
inline bool namespacesRequired()
{
    const char *ci = std::getenv("CI");
    return ci && *ci && std::strcmp(ci, "0") != 0 && std::strcmp(ci, "false") != 0;
}

// In a Qt Test case: skips it when the namespace it needs was refused, fails it under CI.
#define ZERLIN_SKIP_WITHOUT_NAMESPACE(why)                                                         \
    do {                                                                                           \
        if (namespacesRequired())                                                                  \
            QFAIL(why);                                                                            \
        QSKIP(why);                                                                                \
    } while (false)

// Moves the (still single-threaded) process into the namespaces of `flags`. Without the
// right to do so directly it takes a user namespace as well, mapping its own user and group
// to root inside. Returns false when the system allows neither.
inline bool unshareNamespaces(int flags)
{
    if (::unshare(flags) == 0)
        return true;
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (::unshare(CLONE_NEWUSER | flags) != 0)
        return false;
    auto writeFile = [](const char *path, const char *text) {
        const int fd = ::open(path, O_WRONLY);
        if (fd < 0)
            return false;
        const bool ok = ::write(fd, text, std::strlen(text)) == ssize_t(std::strlen(text));
        ::close(fd);
        return ok;
    };
    char map[64];
    writeFile("/proc/self/setgroups", "deny");
    std::snprintf(map, sizeof map, "0 %u 1", unsigned(uid));
    if (!writeFile("/proc/self/uid_map", map))
        return false;
    std::snprintf(map, sizeof map, "0 %u 1", unsigned(gid));
    return writeFile("/proc/self/gid_map", map);
}
