/*
 * Sorts address text into IPv4, IPv6 or host name and rewrites it for display or a VISA resource.
 * The checks and the rewriting functions share one IPv4 pattern and one inet_pton test, so they
 * agree on what a text is. Only resolves() asks the system's resolver; the rest works on the text
 * alone.
 */
#include "ConnectionAddress.h"

#include <QRegularExpression>

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

namespace ConnectionAddress {

namespace {
const QRegularExpression &ipv4()
{
    // The second alternative takes 0 to 199 with leading zeros, the first 200 to 255: "007" and
    // "255" match, "256" does not.
    static const QRegularExpression re(QStringLiteral(
        "^(?:2(5[0-5]|[0-4]\\d)|[0-1]?\\d{1,2})(\\.(2(5[0-5]|[0-4]\\d)|[0-1]?\\d{1,2})){3}$"));
    return re;
}

QString unbracketed(const QString &text)
{
    // The size test leaves "[]" as it is, so the result is never emptied by removing brackets.
    if (text.size() > 2 && text.startsWith(QLatin1Char('[')) && text.endsWith(QLatin1Char(']')))
        return text.mid(1, text.size() - 2);
    return text;
}

bool isIpv6(const QString &text)
{
    const QString bare = unbracketed(text);
    if (!bare.contains(QLatin1Char(':')))
        return false;
    // A zone ("fe80::1%eth0") is the host's business; the address before it must parse.
    const QByteArray address = bare.section(QLatin1Char('%'), 0, 0).toLatin1();
    in6_addr parsed{};
    return inet_pton(AF_INET6, address.constData(), &parsed) == 1;
}

bool isHostName(const QString &text)
{
    // RFC 1123 labels; a name made only of digits and dots would be a mistyped address.
    static const QRegularExpression name(
        QStringLiteral("^(?=.{1,253}\\.?$)([A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?)"
                       "(\\.[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*\\.?$"));
    static const QRegularExpression numbers(QStringLiteral("^[0-9.]+$"));
    return name.match(text).hasMatch() && !numbers.match(text).hasMatch();
}
} // namespace

bool isIpv4(const QString &text)
{
    return ipv4().match(text).hasMatch();
}

bool isValid(const QString &text)
{
    return ipv4().match(text).hasMatch() || isIpv6(text) || isHostName(text);
}

bool isNumeric(const QString &text)
{
    return ipv4().match(text).hasMatch() || isIpv6(text);
}

QString normalised(const QString &text)
{
    if (ipv4().match(text).hasMatch()) {
        // toInt() reads base 10, so "010" becomes 10; resolvers commonly read a leading zero as
        // octal, which would give 8.
        QStringList parts;
        for (const QString &part : text.split(QLatin1Char('.')))
            parts << QString::number(part.toInt());
        return parts.join(QLatin1Char('.'));
    }
    if (isIpv6(text))
        return unbracketed(text);
    return text;
}

QString resourceHost(const QString &address)
{
    if (isIpv6(address))
        return QLatin1Char('[') + unbracketed(address) + QLatin1Char(']');
    return address;
}

bool resolves(const QString &name)
{
    // The zeroed family leaves both IPv4 and IPv6 answers acceptable.
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *res = nullptr;
    const QByteArray host = unbracketed(name).toUtf8();
    const bool ok = getaddrinfo(host.constData(), nullptr, &hints, &res) == 0 && res;
    if (res)
        freeaddrinfo(res);
    return ok;
}

} // namespace ConnectionAddress
