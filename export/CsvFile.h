#pragma once

#include <QString>
#include <QStringList>

class RowStream;

// Writes records as a CSV file: UTF-8, comma-separated, CRLF line ends, no limit on rows.
namespace CsvFile {
// A header line, then one line per row taken from `rows` (each cell's string conversion)
// until the stream ends. The file at `fileName` is replaced only by a complete file; a
// cancelled stream or a failed write leaves what was there, and `error` says why.
bool save(const QString &fileName, const QStringList &header, RowStream &rows, QString *error);
// A field as the file holds it: quoted when it holds a comma, a quote or a line break.
QString field(const QString &text);
} // namespace CsvFile
