#pragma once

#include "Namespaces.h"

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

// Moves the (still single-threaded) test process into a network namespace of its own with
// loopback up, so that the simulator's portmapper on port 111 does not meet another one.
// The simulator started from the test inherits the namespace. Returns false when the
// system does not allow it; the test then runs in the shared namespace.
inline bool enterPrivateNetwork()
{
    if (!unshareNamespaces(CLONE_NEWNET))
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
