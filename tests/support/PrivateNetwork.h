#pragma once

#include "Namespaces.h"

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Moves the (still single-threaded) test process into a network namespace of its own with
// loopback up, so that the simulator's portmapper on port 111 does not meet another one.
// The simulator started from the test inherits the namespace. `extraFlags` adds further
// namespaces (CLONE_NEWNS). Returns false when the system does not allow it.
inline bool unsharePrivateNetwork(int extraFlags = 0)
{
    if (!unshareNamespaces(CLONE_NEWNET | extraFlags))
        return false;
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    ifreq ifr{};
    std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
    bool ok = ::ioctl(fd, SIOCGIFFLAGS, &ifr) == 0;
    if (ok) {
        ifr.ifr_flags |= IFF_UP | IFF_RUNNING;
        ok = ::ioctl(fd, SIOCSIFFLAGS, &ifr) == 0;
    }
    ::close(fd);
    return ok;
}

// For main() of a test program whose simulators serve port 111, before any thread exists:
// enters a network of its own, so that a running demo or another user's simulator cannot
// answer in place of the test's. Answers whether it did; where the system refuses, the cases
// that need port 111 skip (they would otherwise meet whichever portmapper holds it). Under CI,
// where such a skip would pass unseen, the program ends here with exit code 1 instead.
inline bool enterPrivateNetwork(int extraFlags = 0)
{
    if (unsharePrivateNetwork(extraFlags))
        return true;
    if (namespacesRequired()) {
        std::fprintf(stderr,
                     "%s: FAIL: no private network namespace (unshare refused) and CI is set: "
                     "the cases that need port 111 must not be skipped\n",
                     program_invocation_short_name);
        std::exit(1);
    }
    std::fprintf(stderr,
                 "%s: no private network namespace (unshare refused); under CI this fails\n",
                 program_invocation_short_name);
    return false;
}
