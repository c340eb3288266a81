/*
 * Checks IPv4 text and matches serial port names for the connection dialog. Ports are compared as
 * device paths, so a bare name and its /dev/ form count as one; a stored port the system does not
 * list is offered only when the given test accepts it.
 */
#include "ConnectionChoice.h"

#include "ConnectionAddress.h"

#include <sys/stat.h>

namespace ConnectionRules {

namespace {
QString devicePath(const QString &port)
{
    return port.startsWith(QLatin1Char('/')) ? port : QStringLiteral("/dev/") + port;
}
} // namespace

bool isValidIpAddress(const QString &text)
{
    return ConnectionAddress::isIpv4(text);
}

QString normalisedIpAddress(const QString &text)
{
    return ConnectionAddress::isIpv4(text) ? ConnectionAddress::normalised(text) : text;
}

int serialPortIndex(const QStringList &choices, const QString &storedPort)
{
    if (storedPort.isEmpty())
        return -1;
    // Compares spelling only: a link to a listed device does not match it and can become an entry
    // of its own.
    for (int i = 0; i < choices.size(); ++i)
        if (choices.at(i) == storedPort || devicePath(choices.at(i)) == devicePath(storedPort))
            return i;
    return -1;
}

QStringList serialPortChoices(const QStringList &systemPorts, const QString &storedPort,
                              const std::function<bool(const QString &)> &isTerminal)
{
    QStringList choices = systemPorts;
    if (!storedPort.isEmpty() && serialPortIndex(choices, storedPort) < 0 && isTerminal
        && isTerminal(storedPort))
        choices.append(storedPort);
    return choices;
}

bool isTerminalDevice(const QString &port)
{
    if (port.isEmpty())
        return false;
    // Looked at, not opened: opening a serial port raises DTR, which resets some devices.
    struct stat st
    {
    };
    // stat() follows links, so a by-id link counts as the device it points to; a missing path
    // gives false.
    const QByteArray path = devicePath(port).toLocal8Bit();
    return ::stat(path.constData(), &st) == 0 && S_ISCHR(st.st_mode);
}

} // namespace ConnectionRules
