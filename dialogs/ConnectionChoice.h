#pragma once

#include "SerialSettings.h"

#include <QString>
#include <QStringList>

#include <functional>

// What the user chose in the connection dialog, read from its widgets after acceptance.
struct ConnectionChoice
{
    int portType = 0;    // 0 USB, 1 LAN, 2 RS232; any other value is kept as it is
    QString usbResource; // the chosen USB instrument's VISA resource
    QString ip;          // the checked and normalised address or host name
    SerialSettings serial;
};

namespace ConnectionRules {

// Four dot-separated decimal numbers 0 to 255 of one to three digits each, leading zeros
// allowed, nothing else.
bool isValidIpAddress(const QString &text);

// The address rebuilt without leading zeros ("192.168.001.010" gives "192.168.1.10"); the
// text unchanged when it is not a valid address.
QString normalisedIpAddress(const QString &text);

// The serial ports to offer: the system's list in its order, plus the stored port when it is
// a terminal the list lacks (a /dev/serial/by-id link, a pseudo-terminal). A stored port that
// names a listed device ("/dev/ttyS0" for "ttyS0") adds nothing.
QStringList serialPortChoices(const QStringList &systemPorts, const QString &storedPort,
                              const std::function<bool(const QString &)> &isTerminal);

// Index in `choices` of the entry that names the stored port, -1 when none does.
int serialPortIndex(const QStringList &choices, const QString &storedPort);

// Whether `port` ("ttyUSB0" or a path) names a character device, found without opening it.
bool isTerminalDevice(const QString &port);

} // namespace ConnectionRules
