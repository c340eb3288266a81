#pragma once

#include <QString>

// The meter's network address as the user types it: a dotted IPv4 address, an IPv6 address
// or a host name, and how it goes into a VISA resource.
namespace ConnectionAddress {

// A dotted IPv4 address (four numbers 0 to 255, leading zeros allowed), an IPv6 address
// (with or without brackets) or a host name (labels of letters, digits and hyphens, at most
// 253 characters). Surrounding spaces are not part of it.
bool isValid(const QString &text);

// What the meter is reached by: an IPv4 address without leading zeros ("192.168.001.010"
// gives "192.168.1.10"), an IPv6 address without brackets, a host name as typed. Text that
// is not valid comes back unchanged.
QString normalised(const QString &text);

// Four dot-separated decimal numbers 0 to 255 of one to three digits each, leading zeros
// allowed, nothing else.
bool isIpv4(const QString &text);

// An IPv4 or IPv6 address, as opposed to a host name.
bool isNumeric(const QString &text);

// The host part of a VISA resource: IPv6 addresses in brackets.
QString resourceHost(const QString &address);

// Whether the name resolves to an address. Blocks for the name service: never on the GUI
// thread.
bool resolves(const QString &name);

} // namespace ConnectionAddress
