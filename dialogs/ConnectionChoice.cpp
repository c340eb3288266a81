#include "ConnectionChoice.h"

#include <QRegularExpression>

#include <fcntl.h>
#include <unistd.h>

namespace ConnectionRules {

namespace {
const QString numberPattern = QStringLiteral("2(5[0-5]|[0-4]\\d)|[0-1]?\\d{1,2}");

QString devicePath(const QString &port)
{
    return port.startsWith(QLatin1Char('/')) ? port : QStringLiteral("/dev/") + port;
}
} // namespace

bool isValidIpAddress(const QString &text)
{
    static const QRegularExpression address(QStringLiteral(
        "^(?:2(5[0-5]|[0-4]\\d)|[0-1]?\\d{1,2})(\\.(2(5[0-5]|[0-4]\\d)|[0-1]?\\d{1,2})){3}$"));
    return address.match(text).hasMatch();
}

QString normalisedIpAddress(const QString &text)
{
    if (!isValidIpAddress(text))
        return text;
    static const QRegularExpression number(numberPattern);
    QStringList parts;
    auto it = number.globalMatch(text);
    while (it.hasNext())
        parts.append(QString::number(it.next().captured(0).toInt()));
    if (parts.size() != 4)
        return text;
    return parts.join(QLatin1Char('.'));
}

int serialPortIndex(const QStringList &choices, const QString &storedPort)
{
    if (storedPort.isEmpty())
        return -1;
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
    const QByteArray path = devicePath(port).toLocal8Bit();
    const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool tty = ::isatty(fd) == 1;
    ::close(fd);
    return tty;
}

} // namespace ConnectionRules
