/*
 * Converts between addresses such as "A2:F11" and CellRect numbers, keeping no state between
 * calls. parse splits at the colon and reads each corner through parseCell, which gets the column
 * from columnNumber and has isInSheet check the result. Failure travels as 0 for a column and as a
 * default CellRect, whose zero top makes isValid() false.
 */
#include "CellAddress.h"

#include <QStringList>
#include <algorithm>

namespace {
bool parseCell(const QString &text, int *row, int *column)
{
    int i = 0;
    while (i < text.size() && text.at(i).isLetter() && text.at(i).unicode() < 128)
        ++i;
    if (i == 0 || i == text.size())
        return false;
    const int c = CellAddress::columnNumber(text.left(i));
    bool ok = false;
    const QString digits = text.mid(i);
    // toInt would accept a sign, so "A+5" is turned away here.
    for (QChar ch : digits)
        if (ch < QLatin1Char('0') || ch > QLatin1Char('9'))
            return false;
    const int r = digits.toInt(&ok);
    if (!ok || !CellAddress::isInSheet(r, c))
        return false;
    *row = r;
    *column = c;
    return true;
}
} // namespace

bool CellAddress::isInSheet(int row, int column)
{
    return row >= 1 && row <= maxRows && column >= 1 && column <= maxColumns;
}

int CellAddress::columnNumber(const QString &letters)
{
    if (letters.isEmpty() || letters.size() > 3)
        return 0;
    int n = 0;
    for (QChar ch : letters) {
        const QChar u = ch.toUpper();
        if (u < QLatin1Char('A') || u > QLatin1Char('Z'))
            return 0;
        // "XFD" gives 24, then 24 * 26 + 6 = 630, then 630 * 26 + 4 = 16384, the last column.
        n = n * 26 + (u.unicode() - 'A' + 1);
    }
    return n <= maxColumns ? n : 0;
}

QString CellAddress::columnLetters(int column)
{
    QString s;
    while (column > 0) {
        // The letters have no zero, hence column - 1: 52 gives rest 25, "Z", and leaves 1, which
        // gives "A", so "AZ".
        const int rest = (column - 1) % 26;
        s.prepend(QChar('A' + rest));
        column = (column - 1) / 26;
    }
    return s;
}

CellRect CellAddress::parse(const QString &address)
{
    const QStringList parts = address.trimmed().split(QLatin1Char(':'));
    if (parts.size() > 2)
        return {};
    int r1 = 0;
    int c1 = 0;
    if (!parseCell(parts.first(), &r1, &c1))
        return {};
    int r2 = r1;
    int c2 = c1;
    if (parts.size() == 2 && !parseCell(parts.last(), &r2, &c2))
        return {};
    // "B10:A2" comes out as top 2, left 1, bottom 10, right 2.
    return {std::min(r1, r2), std::min(c1, c2), std::max(r1, r2), std::max(c1, c2)};
}

QString CellAddress::format(const CellRect &rect)
{
    const QString first = columnLetters(rect.left) + QString::number(rect.top);
    if (rect.top == rect.bottom && rect.left == rect.right)
        return first;
    return first + QLatin1Char(':') + columnLetters(rect.right) + QString::number(rect.bottom);
}
