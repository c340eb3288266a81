/*
 * Reads a terminal line's speeds and framing through the kernel's termios2 ioctls, and probes a
 * fresh pseudo-terminal for whether it keeps the parity flag.
 */
#include "LineSettings.h"

#include <asm/termbits.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

bool readLineSettings(int fd, LineSettings *out)
{
    termios2 tio;
    // On failure *out is left untouched.
    if (::ioctl(fd, TCGETS2, &tio) != 0)
        return false;
    out->inSpeed = tio.c_ispeed;
    out->outSpeed = tio.c_ospeed;
    out->parityOn = (tio.c_cflag & PARENB) != 0;
    out->parityOdd = (tio.c_cflag & PARODD) != 0;
    out->twoStopBits = (tio.c_cflag & CSTOPB) != 0;
    // CSIZE is a field of several bits, so it is compared as a whole; CS8 takes the default
    // branch.
    switch (tio.c_cflag & CSIZE) {
    case CS5:
        out->dataBits = 5;
        break;
    case CS6:
        out->dataBits = 6;
        break;
    case CS7:
        out->dataBits = 7;
        break;
    default:
        out->dataBits = 8;
        break;
    }
    return true;
}

bool ptyKeepsParity()
{
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0)
        return false;
    bool kept = false;
    termios2 tio;
    if (::grantpt(master) == 0 && ::unlockpt(master) == 0 && ::ioctl(master, TCGETS2, &tio) == 0) {
        tio.c_cflag |= PARENB;
        // Read back because setting can succeed although the flag was dropped.
        kept = ::ioctl(master, TCSETS2, &tio) == 0 && ::ioctl(master, TCGETS2, &tio) == 0
               && (tio.c_cflag & PARENB) != 0;
    }
    ::close(master);
    return kept;
}
