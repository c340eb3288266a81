#pragma once

// Serial line settings through the kernel's termios2 interface, which takes any speed in
// bits per second (not only the fixed set that <termios.h> names) and keeps it when other
// settings change. Kept apart from <termios.h>, whose declarations clash with the kernel's.
namespace zvisa {

// Asks for `baud` in both directions; false when the driver refuses the request.
bool setLineSpeed(int fd, unsigned baud);

// The speeds the driver actually runs the line at, read back from it.
bool lineSpeed(int fd, unsigned *inBaud, unsigned *outBaud);

// Clears the control flags `clear`, then sets `set` (character size, parity, stop bits:
// the c_cflag bits, whose values the kernel and <termios.h> share); the speed stays.
bool changeControlFlags(int fd, unsigned clear, unsigned set);

} // namespace zvisa
