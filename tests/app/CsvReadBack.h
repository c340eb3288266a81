/*
 * Checks CSV files by handing them to Python's csv module in a child process. Both helpers block
 * for up to 30 seconds and report Python's stderr through `error`; readCsv carries the rows back
 * as JSON, while pythonAccepts returns only a verdict.
 */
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
    // `*error` is written only on this path, so a caller that tests it must pass in an empty
    // string.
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

// Python's own parsers agree that a log line's time and value are what they claim to be.
inline bool pythonAccepts(const QString &path, QString *error)
{
    QProcess py;
    // A time needs a UTC offset and whole milliseconds: 123000 microseconds pass, 123456 do not.
    // The fourth column must parse as a number only in reading and gap lines.
    py.start(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import csv,sys,datetime\n"
                        "rows=list(csv.reader(open(sys.argv[1],newline='',encoding='utf-8')))\n"
                        "assert rows[0][:4]==['time','kind','function','value'],rows[0]\n"
                        "for r in rows[1:]:\n"
                        "    t=datetime.datetime.fromisoformat(r[0])\n"
                        "    assert t.tzinfo is not None and t.microsecond%1000==0, r\n"
                        "    if r[1] in ('reading','gap'): float(r[3])\n"),
         path});
    py.waitForFinished(30000);
    *error = QString::fromUtf8(py.readAllStandardError());
    // The exit code means nothing after a crash, hence the test of both.
    return py.exitStatus() == QProcess::NormalExit && py.exitCode() == 0;
}
