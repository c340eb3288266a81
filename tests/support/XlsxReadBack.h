#pragma once

#include <QJsonObject>
#include <QString>
#include <QVariant>

// A workbook file as openpyxl reads it (tests/support/read_xlsx.py through /usr/bin/python3,
// where Debian's python3-openpyxl lives).
class XlsxReadBack
{
public:
    // Reads the file; ok() tells whether openpyxl could open it, error() what went wrong.
    explicit XlsxReadBack(const QString &fileName);

    bool ok() const { return valid; }
    QString error() const { return message; }
    int sheetCount() const;
    QStringList sheetNames() const;
    // Rows in use on the sheet; sheets are counted from 0.
    int rows(int sheet) const;
    // Number of non-empty cells on the sheet.
    int cellCount(int sheet) const;
    // "number", "datetime", "text", "bool"; empty for an empty cell.
    QString type(int sheet, const QString &cell) const;
    // The value: a double, a "yyyy-mm-dd hh:mm:ss" text for a date-time, a text.
    QVariant value(int sheet, const QString &cell) const;
    QString numberFormat(int sheet, const QString &cell) const;

private:
    QJsonObject cellEntry(int sheet, const QString &cell) const;
    QJsonObject root;
    bool valid = false;
    QString message;
};
