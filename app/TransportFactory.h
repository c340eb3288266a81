#pragma once

#include "ConnectionChoice.h"

class SerialDev;
class VISAUSB;
class Zerlin;

// Builds the link of an accepted connection dialog.
namespace TransportFactory {

// Stores the chosen address or serial settings in the driver and builds the matching link,
// with no parent. Null for a port type that is none of USB, LAN and RS232.
SerialDev *create(const ConnectionChoice &choice, Zerlin &driver);

// A USB link with the instrument of that resource current; the first instrument found when
// none matches.
VISAUSB *createUsbTransport(const QString &resource);

} // namespace TransportFactory
