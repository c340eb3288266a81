#pragma once

#include <QByteArray>
#include <QString>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

// Moves the (still single-threaded) test process into a mount namespace of its own, so
// that it can mount small file systems (a full disk, a read-only folder) that nobody else
// sees. Without root it takes a user namespace as well. Returns false when the system does
// not allow it.
inline bool enterPrivateMounts()
{
    if (::unshare(CLONE_NEWNS) != 0) {
        const uid_t uid = ::geteuid();
        const gid_t gid = ::getegid();
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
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
        if (!writeFile("/proc/self/gid_map", map))
            return false;
    }
    // Mounts made here must not travel back to the shared tree.
    return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// Mounts a tmpfs of `kilobytes` on `folder` (read-only when asked); needs enterPrivateMounts.
inline bool mountSmallDisk(const QString &folder, int kilobytes, bool readOnly = false)
{
    const QByteArray options = "size=" + QByteArray::number(kilobytes) + "k";
    return ::mount("zerlin-test", folder.toLocal8Bit().constData(), "tmpfs",
                   readOnly ? MS_RDONLY : 0, options.constData())
           == 0;
}
