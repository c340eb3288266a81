/*
 * Decides which kind of cell a text or a QVariant becomes. fromVariant settles booleans, numbers
 * and dates by their type and sends the rest through fromText as a string. fromText tries
 * readNumber, then readDateTime, and keeps the text when both refuse. Both readers check the whole
 * text and write their result only on success, so a refused attempt leaves the CellValue untouched
 * for the next one.
 */
#include "CellValue.h"

#include <QDate>
#include <QDateTime>
#include <cmath>

namespace {
bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Reads exactly `count` digits at `pos`.
bool digits(const QString &s, int &pos, int count, int *value)
{
    if (pos + count > s.size())
        return false;
    int v = 0;
    for (int i = 0; i < count; ++i) {
        const QChar c = s.at(pos + i);
        if (!isDigit(c))
            return false;
        v = v * 10 + (c.unicode() - '0');
    }
    // The position moves past the digits only when all of them were read.
    pos += count;
    *value = v;
    return true;
}

bool expect(const QString &s, int &pos, char c)
{
    if (pos >= s.size() || s.at(pos) != QLatin1Char(c))
        return false;
    ++pos;
    return true;
}
} // namespace

bool CellText::readNumber(const QString &text, double *value)
{
    const int n = text.size();
    int i = 0;
    if (i < n && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-')))
        ++i;
    int mantissaDigits = 0;
    while (i < n && isDigit(text.at(i))) {
        ++i;
        ++mantissaDigits;
    }
    if (i < n && text.at(i) == QLatin1Char('.')) {
        ++i;
        while (i < n && isDigit(text.at(i))) {
            ++i;
            ++mantissaDigits;
        }
    }
    // Digits on either side of the point are enough: "5." and ".5" pass, "." and "-" do not.
    if (mantissaDigits == 0)
        return false;
    if (i < n && (text.at(i) == QLatin1Char('e') || text.at(i) == QLatin1Char('E'))) {
        ++i;
        if (i < n && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-')))
            ++i;
        int exponentDigits = 0;
        while (i < n && isDigit(text.at(i))) {
            ++i;
            ++exponentDigits;
        }
        if (exponentDigits == 0)
            return false;
    }
    if (i != n)
        return false;
    bool ok = false;
    const double v = text.toDouble(&ok);
    // A well-formed text can still be too large for a double, such as "1e999"; it is refused and
    // so stays text.
    if (!ok || !std::isfinite(v))
        return false;
    *value = v;
    return true;
}

bool CellText::readDateTime(const QString &text, CellValue *out)
{
    int pos = 0;
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    // The year has two or four digits: look for the first dash.
    const int dash = text.indexOf(QLatin1Char('-'));
    if (dash == 2) {
        if (!digits(text, pos, 2, &year))
            return false;
        // "24-03-05 14:07:09" has its first dash at 2 and is read as the year 2024.
        year += 2000;
    } else if (dash == 4) {
        if (!digits(text, pos, 4, &year))
            return false;
    } else {
        return false;
    }
    // The order of the tests is the format itself: each call starts where the one before it left
    // pos, and the first mismatch ends the reading.
    if (!expect(text, pos, '-') || !digits(text, pos, 2, &month) || !expect(text, pos, '-')
        || !digits(text, pos, 2, &day) || !expect(text, pos, ' ') || !digits(text, pos, 2, &hour)
        || !expect(text, pos, ':') || !digits(text, pos, 2, &minute) || !expect(text, pos, ':')
        || !digits(text, pos, 2, &second))
        return false;
    double fraction = 0;
    if (pos < text.size()) {
        // A point must be followed by at least one digit, so "14:07:09." is refused.
        if (!expect(text, pos, '.') || pos == text.size())
            return false;
        double scale = 0.1;
        while (pos < text.size()) {
            if (!isDigit(text.at(pos)))
                return false;
            // For ".25" this adds 0.1 * 2 and then 0.01 * 5, about 0.25.
            fraction += scale * (text.at(pos).unicode() - '0');
            scale /= 10;
            ++pos;
        }
    }
    // Spreadsheet dates start in 1900.
    if (year < 1900 || !QDate::isValid(year, month, day) || hour > 23 || minute > 59 || second > 59)
        return false;
    // From here nothing can fail, so out is filled completely or not at all.
    out->kind = CellValue::Kind::DateTime;
    out->year = year;
    out->month = month;
    out->day = day;
    out->hour = hour;
    out->minute = minute;
    out->second = second + fraction;
    return true;
}

CellValue CellValue::fromText(const QString &text)
{
    CellValue v;
    if (text.isEmpty())
        return v;
    // Leading zeros do not keep a text from being a number: "007" becomes 7. The order of the two
    // readers does not matter, as a date-time needs a blank and a number may not hold one.
    if (CellText::readNumber(text, &v.number)) {
        v.kind = Kind::Number;
        return v;
    }
    if (CellText::readDateTime(text, &v))
        return v;
    v.kind = Kind::Text;
    v.text = text;
    return v;
}

CellValue CellValue::fromVariant(const QVariant &value)
{
    CellValue v;
    // Null values, such as a database NULL, leave the cell empty, not 0 or an empty text.
    if (!value.isValid() || value.isNull())
        return v;
    switch (int(value.type())) {
    case QMetaType::Bool:
        v.kind = Kind::Boolean;
        v.number = value.toBool() ? 1 : 0;
        return v;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong: {
        const double d = value.toDouble();
        if (std::isfinite(d)) {
            v.kind = Kind::Number;
            v.number = d;
            return v;
        }
        // A spreadsheet has no infinities or NaN; keep what the value says as text.
        v.kind = Kind::Text;
        v.text = value.toString();
        return v;
    }
    case QMetaType::QDateTime:
    case QMetaType::QDate: {
        // A plain QDate also becomes a date-time here, through the conversion of QVariant.
        const QDateTime dt = value.toDateTime();
        if (!dt.isValid())
            return v;
        if (dt.date().year() < 1900)
            return fromText(dt.toString(Qt::ISODate));
        v.kind = Kind::DateTime;
        v.year = dt.date().year();
        v.month = dt.date().month();
        v.day = dt.date().day();
        v.hour = dt.time().hour();
        v.minute = dt.time().minute();
        // 9 seconds and 250 milliseconds become 9.25.
        v.second = dt.time().second() + dt.time().msec() / 1000.0;
        return v;
    }
    case QMetaType::QString:
        return fromText(value.toString());
    default:
        // A type without a string conversion gives an empty text and so an empty cell.
        return fromText(value.toString());
    }
}
