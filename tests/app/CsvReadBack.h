#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

// Rows of a CSV file as parsed by Python's csv module: a reader nobody here wrote.
inline QList<QStringList> readCsv(const QString &path, QString *error)
{
    QProcess py;
    py.start(QStringLiteral("/usr/bin/python3"),
             {QStringLiteral("-c"),
              QStringLiteral("import csv,sys,json\n"
                             "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                             "    print(json.dumps(list(csv.reader(f))))\n"),
              path});
    py.waitForFinished(30000);
    QList<QStringList> rows;
    if (py.exitCode() != 0) {
        *error = QString::fromUtf8(py.readAllStandardError());
        return rows;
    }
    const QJsonArray all = QJsonDocument::fromJson(py.readAllStandardOutput()).array();
    for (const QJsonValue &row : all) {
        QStringList fields;
        for (const QJsonValue &f : row.toArray())
            fields << f.toString();
        rows << fields;
    }
    return rows;
}
