/*
 * Runs a Python reader once, in the constructor, and answers all later queries from the JSON
 * object it printed. The accessors walk down from the sheets array to a sheet and its cells, and a
 * missing step yields Qt's empty or zero value, not an error. A failed read therefore looks like a
 * workbook without sheets; only ok() tells the two apart.
 */
#include "XlsxReadBack.h"

#include "TestSupport.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

XlsxReadBack::XlsxReadBack(const QString &fileName)
{
    QProcess python;
    python.start(
        QStringLiteral("/usr/bin/python3"),
        {QDir(TestSupport::sourceDir()).filePath(QStringLiteral("tests/support/read_xlsx.py")),
         fileName});
    if (!python.waitForFinished(120000) || python.exitCode() != 0) {
        message = QString::fromLocal8Bit(python.readAllStandardError());
        // A Python that cannot start leaves stderr empty, so QProcess's own error text stands in.
        if (message.isEmpty())
            message = python.errorString();
        return;
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(python.readAllStandardOutput(), &parseError);
    if (!doc.isObject()) {
        message = parseError.errorString();
        return;
    }
    root = doc.object();
    valid = true;
}

int XlsxReadBack::sheetCount() const
{
    return root.value(QStringLiteral("sheets")).toArray().size();
}

QStringList XlsxReadBack::sheetNames() const
{
    QStringList names;
    for (const QJsonValue &s : root.value(QStringLiteral("sheets")).toArray())
        names << s.toObject().value(QStringLiteral("name")).toString();
    return names;
}

int XlsxReadBack::rows(int sheet) const
{
    return root.value(QStringLiteral("sheets"))
        .toArray()
        .at(sheet)
        .toObject()
        .value(QStringLiteral("rows"))
        .toInt();
}

int XlsxReadBack::cellCount(int sheet) const
{
    return root.value(QStringLiteral("sheets"))
        .toArray()
        .at(sheet)
        .toObject()
        .value(QStringLiteral("cells"))
        .toObject()
        .size();
}

// An unknown sheet or cell gives an empty object: type() and numberFormat() then return an empty
// string and value() an invalid QVariant.
QJsonObject XlsxReadBack::cellEntry(int sheet, const QString &cell) const
{
    return root.value(QStringLiteral("sheets"))
        .toArray()
        .at(sheet)
        .toObject()
        .value(QStringLiteral("cells"))
        .toObject()
        .value(cell)
        .toObject();
}

QString XlsxReadBack::type(int sheet, const QString &cell) const
{
    return cellEntry(sheet, cell).value(QStringLiteral("type")).toString();
}

QVariant XlsxReadBack::value(int sheet, const QString &cell) const
{
    return cellEntry(sheet, cell).value(QStringLiteral("value")).toVariant();
}

QString XlsxReadBack::numberFormat(int sheet, const QString &cell) const
{
    return cellEntry(sheet, cell).value(QStringLiteral("format")).toString();
}
