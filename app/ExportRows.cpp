/*
 * Turns readings and records into rows of cells, and divides long tables into sheet-sized pieces.
 * setRow() and allRow() keep the number as a number; texts() turns such a row into strings for
 * CSV.
 */
#include "ExportRows.h"

#include "AllRecord.h"
#include "DmmData.h"
#include "RecordFormat.h"
#include "SheetName.h"

#include <algorithm>

QVariantList ExportRows::setRow(const DmmData &d, int number)
{
    const FunInfo *fun = d.fun();
    return {number,
            d.time().toString(RecordFormat::timeFormat()),
            RecordFormat::functionText(fun, d.relative),
            d.text(),
            RecordFormat::unitText(d),
            RecordFormat::rangeCell(fun, d.baseUnit)};
}

QVariantList ExportRows::allRow(const AllRecord &r, int number)
{
    return {number, r.time.toString(RecordFormat::timeFormat()), r.function, r.value, r.unit,
            r.range};
}

QVariantList ExportRows::texts(const QVariantList &row)
{
    QVariantList out;
    out.reserve(row.size());
    for (const QVariant &v : row) {
        // Floating-point cells get six significant digits, so 0.123456789 becomes "0.123457";
        // integers keep all their digits.
        if (v.userType() == QMetaType::Double || v.userType() == QMetaType::Float)
            out << QString::number(v.toDouble(), 'g', 6);
        else
            out << v.toString();
    }
    return out;
}

QString ExportRows::continuationName(const QString &name, int piece)
{
    if (piece <= 1)
        return name;
    const QString suffix = QStringLiteral(" (%1)").arg(piece);
    // The name is shortened, not the suffix, so pieces stay distinct: " (2)" takes 4 characters of
    // the allowed length.
    QString base = name.left(std::max(0, SheetName::maxLength - int(suffix.size())));
    // The cut may fall inside a surrogate pair; the half left over is dropped.
    if (!base.isEmpty() && base.at(base.size() - 1).isHighSurrogate())
        base.chop(1);
    return base + suffix;
}

QVector<ExportRows::SheetPiece> ExportRows::sheetPieces(const QString &name, int rows,
                                                        int rowsPerSheet)
{
    // At least one row per sheet, or the loop would never advance.
    const int limit = std::max(1, rowsPerSheet);
    QVector<SheetPiece> pieces;
    int first = 0;
    // 25 rows at 10 per sheet give pieces of 10, 10 and 5, starting at 0, 10 and 20.
    do {
        const int count = std::min(limit, rows - first);
        pieces.append({continuationName(name, pieces.size() + 1), first, count});
        first += count;
    } while (first < rows);
    return pieces;
}
