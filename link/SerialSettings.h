#pragma once

#include <QString>

// The RS232 link settings the driver keeps and hands to the serial transport.
// parity and stopBits hold VISA codes (0 none, 1 odd, 2 even; 10, 15, 20).
struct SerialSettings
{
    QString port;
    int baudRate = 0;
    int parity = 0;
    int stopBits = 0;
};
