/*
 * Rewrites a reading from its range's prefixed unit to the base unit by shifting the decimal point
 * in its text, then takes the value from that text so that both agree. convert() asks applies()
 * first and sets the mark that makes applies() refuse the reading from then on, so a second call
 * cannot shift it twice.
 */
#include "BaseUnit.h"

#include "DmmData.h"
#include "FunInfo.h"

#include <cmath>

namespace BaseUnit {

bool applies(const DmmData &reading)
{
    const FunInfo *fun = reading.fun();
    return fun && !reading.baseUnit && hasRange(fun) && !isFreqOrPeriod(fun)
           && !scalesToDecibel(fun, reading.mathOn);
}

void convert(DmmData &reading)
{
    if (!applies(reading))
        return;
    const int exponent = reading.fun()->exponent;
    reading.baseUnit = true;
    if (exponent == 0)
        return;
    const QString converted = text(reading.text(), exponent);
    bool number = false;
    const double value = converted.toDouble(&number);
    // The value of a number text is the text's, as the reading parser makes it; an overload
    // keeps its full-scale value, scaled.
    reading.setValue(number ? value : reading.value() / std::pow(10.0, exponent));
    reading.setText(converted);
}

QString text(const QString &prefixed, int exponent)
{
    int i = 0;
    const int n = prefixed.size();
    QString sign;
    if (i < n && (prefixed.at(i) == QLatin1Char('+') || prefixed.at(i) == QLatin1Char('-')))
        sign = prefixed.at(i++);
    QString digits;
    int point = -1;
    for (; i < n; ++i) {
        const QChar c = prefixed.at(i);
        if (c.isDigit() && c.unicode() < 128)
            digits += c;
        else if (c == QLatin1Char('.') && point < 0)
            point = digits.size();
        else
            return prefixed;
    }
    if (digits.isEmpty() || exponent == 0)
        return prefixed;
    if (point < 0)
        point = digits.size();
    // "+012.345" with exponent 3 has digits 012345 and point 3, so moved is 0; one zero in front
    // gives 0012345 with the point after the first digit. "+1.23456" with exponent -6 gives moved
    // 7 for six digits, so one zero is added behind.
    int moved = point - exponent;
    if (moved < 1) {
        digits.prepend(QString(1 - moved, QLatin1Char('0')));
        moved = 1;
    }
    if (moved > digits.size())
        digits.append(QString(moved - digits.size(), QLatin1Char('0')));
    QString whole = digits.left(moved);
    const QString fraction = digits.mid(moved);
    int lead = 0;
    // The last whole digit is spared, so that "000" becomes "0" and not an empty text.
    while (lead < whole.size() - 1 && whole.at(lead) == QLatin1Char('0'))
        ++lead;
    whole.remove(0, lead);
    return fraction.isEmpty() ? sign + whole : sign + whole + QLatin1Char('.') + fraction;
}

} // namespace BaseUnit
