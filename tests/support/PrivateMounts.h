#pragma once

#include <QByteArray>
#include <QString>

#include "Namespaces.h"

#include <sys/mount.h>

// Moves the (still single-threaded) test process into a mount namespace of its own, so
// that it can mount small file systems (a full disk, a read-only folder) that nobody else
// sees. Without root it takes a user namespace as well. Returns false when the system does
// not allow it.
inline bool enterPrivateMounts()
{
    if (!unshareNamespaces(CLONE_NEWNS))
        return false;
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
