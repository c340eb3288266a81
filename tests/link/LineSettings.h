#pragma once

// The settings of a terminal line as the kernel holds them, read with termios2 (the speeds
// in bits per second, whatever they are). Apart from <termios.h>, which clashes with the
// kernel's declarations.
struct LineSettings
{
    unsigned inSpeed = 0;
    unsigned outSpeed = 0;
    bool parityOn = false;
    bool parityOdd = false;
    bool twoStopBits = false;
    int dataBits = 0;
};

// Reads the line behind `fd`; for the master side of a pseudo-terminal, the slave's line.
bool readLineSettings(int fd, LineSettings *out);

// Whether this kernel's pseudo-terminals keep the parity flag at all: some clear it on every
// change, as a pseudo-terminal has no wire to send a parity bit on. Odd parity (PARODD)
// stays visible either way.
bool ptyKeepsParity();
