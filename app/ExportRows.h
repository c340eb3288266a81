#pragma once

#include <QString>
#include <QVariantList>
#include <QVector>

class DmmData;
struct AllRecord;

// The rows the exports write, as the record tables show them, and how a table too long for
// one sheet is laid over several.
namespace ExportRows {

// Row `number` (from 1) of a data set's sheet: the cells of its Live table row.
QVariantList setRow(const DmmData &reading, int number);
// Row `number` of the All table.
QVariantList allRow(const AllRecord &record, int number);
// The row with each cell as the table shows it in text (a CSV line): numbers in the C locale.
QVariantList texts(const QVariantList &row);

// Part of a table on one sheet: rows first .. first + count - 1 (from 0).
struct SheetPiece
{
    QString name;
    int first = 0;
    int count = 0;
};
// `rows` rows laid over sheets of `rowsPerSheet` data rows each: the first sheet is `name`,
// the next ones "name (2)", "name (3)", ... kept within the length a sheet name may have. An
// empty table still has its one (empty) sheet.
QVector<SheetPiece> sheetPieces(const QString &name, int rows, int rowsPerSheet);
QString continuationName(const QString &name, int piece);

} // namespace ExportRows
