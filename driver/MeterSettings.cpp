/*
 * Builds the text of set commands and queries for the meter's settings, and decodes the replies,
 * from one constant table. A caller names a setting to get its command or query; for a reply,
 * answeredBy() finds the row from the pending query text, and that row's kind tells read() how to
 * convert the bytes. Nothing is kept between calls.
 */
#include "MeterSettings.h"

#include "ReadingParser.h"

#include <QLatin1String>

#include <climits>
#include <cmath>
#include <iterator>

namespace MeterSettings {

namespace {

using K = Kind;
using S = Setting;

// Each Setting needs a row here, since row() has no fallback.
const Row rows[] = {
    {S::ImpAuto, "VOLT:DC:IMP:AUTO", K::OnText, true},
    {S::TempUnit, "UNIT:TEMP", K::Letter},
    {S::TcType, "TEMP:TRAN:TC:TYPE", K::UpperText},
    {S::RjunType, "TEMP:TRAN:TC:RJUN:TYPE", K::UpperText},
    {S::RjunOffsetAdj, "TEMP:TRAN:TC:RJUN:OFFS:ADJ", K::Number},
    {S::Rjun, "TEMP:TRAN:TC:RJUN", K::Number},
    {S::ContThreshold, "CONT:THR:VAL", K::Whole},
    {S::ContBeep, "CONT:BEEP:STAT", K::Flag},
    {S::Statistics, "CALC:AVER:STAT", K::Flag},
    {S::LimitState, "CALC:LIM:STAT", K::Flag},
    {S::LimitLower, "CALC:LIM:LOW", K::Number},
    {S::LimitUpper, "CALC:LIM:UPP", K::Number},
    {S::ScaleState, "CALC:SCAL:STAT", K::Flag},
    {S::ScaleFunction, "CALC:SCAL:FUNC", K::Text},
    {S::DbRef, "CALC:SCAL:DB:REF", K::Number},
    {S::DbmRef, "CALC:SCAL:DBM:REF", K::Number},
    {S::RelState, "CALC:RELAT:STAT", K::Flag},
    {S::RelData, "CALC:RELAT:DATA", K::Number},
};

QString ended(const Row &r, QString text)
{
    if (!r.bare)
        text.append(QLatin1Char('\n'));
    return text;
}

// Anything but a whole decimal integer gives 0, so "+1" reads as 1 but "1.0" as 0.
int integerOf(const QByteArray &reply)
{
    bool ok = false;
    const int v = reply.trimmed().toInt(&ok, 10);
    return ok ? v : 0;
}

} // namespace

const Row &row(Setting s)
{
    for (const Row &r : rows) {
        if (r.setting == s)
            return r;
    }
    // The compiler may assume this point is never reached, so the return below is no default for a
    // missing row.
    Q_UNREACHABLE();
    return rows[0];
}

QString setCommand(Setting s, const QString &argument)
{
    const Row &r = row(s);
    return ended(r, QLatin1String(r.header) + QLatin1Char(' ') + argument);
}

QString query(Setting s)
{
    const Row &r = row(s);
    return ended(r, QLatin1String(r.header) + QLatin1Char('?'));
}

const Row *answeredBy(const QString &pending)
{
    for (const Row &r : rows) {
        const QLatin1String header(r.header);
        // The question mark must follow the header directly: that tells TEMP:TRAN:TC:RJUN? from
        // TEMP:TRAN:TC:RJUN:TYPE? whatever the row order. The size test keeps at() within the
        // text.
        if (pending.startsWith(header) && pending.size() > header.size()
            && pending.at(header.size()) == QLatin1Char('?'))
            return &r;
    }
    return nullptr;
}

Value read(Kind kind, const QByteArray &reply)
{
    // Only the member the kind uses is filled; the others keep their defaults.
    Value v;
    switch (kind) {
    case Kind::Flag:
        v.flag = integerOf(reply) == 1;
        break;
    case Kind::OnText: {
        // Compared without trimming, so a line end left on the reply makes this false.
        const QByteArray up = reply.toUpper();
        v.flag = up == "ON" || up == "1";
        break;
    }
    case Kind::Number:
        v.number = ReadingParser::toDoubleLogged(reply);
        break;
    case Kind::Whole: {
        // Clamped: a hostile reply such as 1e300 must not overflow the conversion.
        const double d = ReadingParser::toDoubleLogged(reply);
        v.number = d >= double(INT_MAX) ? INT_MAX : d <= double(INT_MIN) ? INT_MIN : std::trunc(d);
        break;
    }
    case Kind::Text:
        v.text = QString::fromLatin1(reply);
        break;
    case Kind::UpperText:
        v.text = QString::fromLatin1(reply).toUpper();
        break;
    case Kind::Letter:
        v.text = reply.isEmpty() ? QString() : QString(QLatin1Char(reply.at(0)));
        break;
    }
    return v;
}

} // namespace MeterSettings
