/*
 * Reads a serial line's settings from the driver; changes edit only the fields concerned and write
 * the whole set back.
 */
#include "SerialLine.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace zvisa {

bool setLineSpeed(int fd, unsigned baud)
{
    termios2 tio;
    if (::ioctl(fd, TCGETS2, &tio) != 0)
        return false;
    tio.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
    // BOTHER makes the kernel use the numeric c_ispeed and c_ospeed; the shifted copy does this
    // for input.
    tio.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    tio.c_ispeed = baud;
    tio.c_ospeed = baud;
    return ::ioctl(fd, TCSETS2, &tio) == 0;
}

bool lineSpeed(int fd, unsigned *inBaud, unsigned *outBaud)
{
    termios2 tio;
    if (::ioctl(fd, TCGETS2, &tio) != 0)
        return false;
    *inBaud = tio.c_ispeed;
    *outBaud = tio.c_ospeed;
    return true;
}

bool changeControlFlags(int fd, unsigned clear, unsigned set)
{
    termios2 tio;
    if (::ioctl(fd, TCGETS2, &tio) != 0)
        return false;
    // Without the clear, CS7 set over CS8 would still read as CS8.
    tio.c_cflag = (tio.c_cflag & ~clear) | set;
    return ::ioctl(fd, TCSETS2, &tio) == 0;
}

} // namespace zvisa
