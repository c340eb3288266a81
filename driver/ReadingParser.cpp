/*
 * Decodes a reply to a reading into display text, value and unit. parse() tests the special cases
 * first (open continuity, over-range, input overload) and formats only what remains: frequency and
 * period through unitStep(), other functions through formatReading(). The caller's UnitSteps are
 * the only state carried between readings. Bytes that are not a finite number count as 0.
 */
#include "ReadingParser.h"

#include "FunInfo.h"

#include <QDebug>
#include <QLoggingCategory>

#include <cmath>

Q_DECLARE_LOGGING_CATEGORY(lcDriver)

namespace ReadingParser {

namespace {

// The meter's over-range value, and the one frequency and period send when the input voltage
// is beyond its range.
constexpr double overRange = 9.9e37;
constexpr double inputOverRange = -9.9e40;

// Scales `v` to the unit step of a frequency (in hertz) or period (in seconds) reading and
// names the unit; `exponent` becomes the step.
QString unitStep(bool freq, double &v, int &exponent)
{
    // The row order matters: frequency steps fall and period steps rise. The -INFINITY rows match
    // every finite value, so a unit is always found. For example, 1500 Hz stops at kHz and becomes
    // 1.5, while 0.002 s passes ns and us, ends at ms and becomes 2.
    static const struct
    {
        bool freq;
        double from;
        int exponent;
        const char *unit;
    } steps[] = {{true, 1000000, -2, "MHz"},  {true, 1000, -1, "kHz"}, {true, -INFINITY, 0, "Hz"},
                 {false, -INFINITY, 3, "ns"}, {false, 1e-6, 2, "us"},  {false, 1e-3, 1, "ms"},
                 {false, 1, 0, "s"}};
    // Frequency: the first step the value reaches; period: the last.
    const char *unit = nullptr;
    for (const auto &s : steps) {
        if (s.freq != freq || v < s.from)
            continue;
        exponent = s.exponent;
        unit = s.unit;
        if (freq)
            break;
    }
    v *= std::pow(1000.0, exponent);
    return QString::fromLatin1(unit);
}

} // namespace

QByteArray trimEnd(const QByteArray &bytes)
{
    int n = bytes.size();
    while (n > 0 && QByteArray::fromRawData("\n\r \t", 4).contains(bytes.at(n - 1)))
        --n;
    return n == bytes.size() ? bytes : bytes.left(n);
}

bool readNumber(const QByteArray &bytes, double &out)
{
    bool ok = false;
    const double v = bytes.toDouble(&ok);
    if (!ok || !std::isfinite(v)) {
        out = 0;
        return false;
    }
    out = v;
    return true;
}

double toDoubleLogged(const QByteArray &bytes)
{
    double v = 0;
    if (!readNumber(bytes, v))
        qCDebug(lcDriver) << "failed double value!!!!!!!!!!!!!!!!!!!!!";
    return v;
}

int readingDigits(const FunInfo *fi)
{
    if (!fi)
        return 6;
    if (fi->scpiName == QLatin1String("CAP") || fi->scpiName == QLatin1String("TEMP"))
        return 4;
    if (fi->scpiName == QLatin1String("TC"))
        return 5;
    return 6;
}

QString formatReading(const QByteArray &text, int digits, const FunInfo *fun)
{
    double v = toDoubleLogged(text);
    int width = 1;
    if (fun) {
        v *= std::pow(10.0, fun->exponent);
        // Counts the integer digits of the scaled range: 500 gives 3, and the do loop gives 1 for
        // a range below 1. The decimals then stay the same for all readings in a range.
        long long whole = static_cast<long long>(std::trunc(std::fabs(fun->scaledRange)));
        width = 0;
        do {
            ++width;
            whole /= 10;
        } while (whole > 0);
    }
    const int decimals = qMax(0, digits - width);
    QString s = QString::number(std::fabs(v), 'f', decimals);
    // The extra character is the decimal point. With 6 digits and a scaled range of 500, 1.5
    // becomes "1.500", is padded to "001.500" and ends as "+001.500".
    if (s.size() < digits + 1)
        s.prepend(QString(digits + 1 - s.size(), QLatin1Char('0')));
    s.prepend(v < 0 ? QLatin1Char('-') : QLatin1Char('+'));
    return s;
}

Reading parse(const QByteArray &reply, const FunInfo *cur, UnitSteps &steps)
{
    Reading r;
    double v = 0;
    readNumber(reply, v);

    const QString &name = cur->scpiName;
    const int digits = readingDigits(cur);
    auto fullScale = [cur] {
        // The range passes through the same scaling as a reading, so the value shown for an
        // overload is in the prefixed unit: 0.5 with exponent 3 gives 500.
        return formatReading(QByteArray::number(cur->range, 'f', 10), 6, cur).toDouble();
    };
    const bool freq = name == QLatin1String("FREQ");
    const bool freqOrPeriod = isFreqOrPeriod(cur);

    // Tested before over-range, so open continuity reads OPEN and never sets the overload flag.
    // Exactly 1200 still counts as a reading.
    if (name.compare(QLatin1String("CONT"), Qt::CaseInsensitive) == 0 && v > 1200) {
        r.text = QStringLiteral("OPEN");
        r.value = fullScale();
    } else if (std::fabs(v) >= overRange && !(freqOrPeriod && v <= inputOverRange)) {
        // The input-overload value of frequency and period is beyond the over-range value
        // too; it is told apart below.
        r.value = fullScale();
        if (name == QLatin1String("DIOD")) {
            r.text = QStringLiteral("OPEN");
        } else {
            r.text = QStringLiteral("OL");
            r.overload = true;
            if (freqOrPeriod)
                r.unit = freq ? QStringLiteral("MHz") : QStringLiteral("ns");
        }
    } else if (freqOrPeriod && v <= inputOverRange) {
        // The value stays 0 and overload stays false here; only inputOverload marks this case.
        r.inputOverload = true;
        (freq ? steps.freqExponent : steps.perExponent) = 0;
        r.unit = cur->prefix + QStringLiteral("VAC");
        r.text = QStringLiteral("OL");
    } else if (freqOrPeriod) {
        r.unit = unitStep(freq, v, freq ? steps.freqExponent : steps.perExponent);
        r.text = QString::number(v, 'g', 6);
        if (r.text == QLatin1String("0")) {
            r.text = QStringLiteral("+0.00000");
        } else {
            if (!r.text.startsWith(QLatin1Char('-')) && !r.text.startsWith(QLatin1Char('+')))
                r.text.prepend(QLatin1Char('+'));
            // Room for the sign, the point and the digits: with 6 digits, "+12.3456" just fits.
            r.text.truncate(digits + 2);
        }
        r.value = v;
    } else {
        r.text = formatReading(reply, digits, cur);
        // Read back from the rounded text, so the number and the display agree.
        r.value = r.text.toDouble();
    }
    return r;
}

} // namespace ReadingParser
