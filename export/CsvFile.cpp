/*
 * Turns a header and a stream of rows into CSV bytes and puts them in place of the target file in
 * one step. save takes rows from the RowStream until next() returns false, gathers the encoded
 * lines in a buffer and writes it out in portions. The bytes go to a QSaveFile, so the target
 * changes only at commit(), after the check for a cancelled stream.
 */
#include "CsvFile.h"

#include "RowStream.h"
#include "XlsxFile.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace {
QByteArray line(const QStringList &fields)
{
    QString text;
    for (int i = 0; i < fields.size(); ++i) {
        if (i > 0)
            text += QLatin1Char(',');
        text += CsvFile::field(fields.at(i));
    }
    text += QLatin1String("\r\n");
    return text.toUtf8();
}
} // namespace

QString CsvFile::field(const QString &text)
{
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"'))
        && !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
        return text;
    QString quoted = text;
    // Quotes inside are doubled before the outer pair is added, or that pair would be doubled too:
    // 5" pipe becomes "5"" pipe".
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

bool CsvFile::save(const QString &fileName, const QStringList &header, RowStream &rows,
                   QString *error)
{
    // With a place for the message in any case, the code below need not test error for null.
    QString dummy;
    if (!error)
        error = &dummy;
    const QFileInfo target(fileName);
    if (fileName.isEmpty() || target.isDir()) {
        *error = QStringLiteral("%1 is a folder.").arg(QDir::toNativeSeparators(fileName));
        return false;
    }
    // QSaveFile does not create folders, so a missing one is reported by name here.
    if (!QFileInfo(target.absolutePath()).isDir()) {
        *error = QStringLiteral("The folder %1 does not exist.")
                     .arg(QDir::toNativeSeparators(target.absolutePath()));
        return false;
    }
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = file.errorString();
        return false;
    }
    // The byte order mark tells spreadsheet programs that the file is UTF-8 (Ω, ℃ and the
    // Chinese texts would otherwise be read in the local code page).
    QByteArray buffer("\xEF\xBB\xBF");
    buffer += line(header);
    QVariantList row;
    QStringList fields;
    while (rows.next(&row)) {
        fields.clear();
        for (const QVariant &cell : row)
            fields << cell.toString();
        buffer += line(fields);
        // Tested after each row, so the buffer holds less than 64 KiB plus one row, however long
        // the export is.
        if (buffer.size() >= (1 << 16)) {
            if (file.write(buffer) != buffer.size()) {
                *error = file.errorString();
                file.cancelWriting();
                return false;
            }
            buffer.clear();
        }
    }
    // next() returns false both at the end and on cancelling; without this question a cut-off file
    // would be committed as a complete one.
    if (rows.isCancelled()) {
        file.cancelWriting();
        *error = XlsxFile::cancelledText();
        return false;
    }
    // A failure here needs no test of its own: QSaveFile remembers a write error and commit() then
    // fails.
    if (!buffer.isEmpty())
        file.write(buffer);
    if (!file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}
