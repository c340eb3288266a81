#pragma once

#include "TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

// Runs zerlin-sim for a test and reads its ready line
// ("READY vxi11=<port> raw=<port> pty=<path> portmapper=<mode>").
class SimProcess
{
public:
    ~SimProcess() { stop(); }

    // Starts the simulator with `args`; false when it does not report ready within 10 s, or
    // when it serves VXI-11 without a portmapper of its own (a VXI-11 client would then reach
    // whichever meter another portmapper on port 111 names).
    bool start(const QStringList &args)
    {
        stop();
        process.setProgram(QDir(TestSupport::binDir()).filePath(QStringLiteral("zerlin-sim")));
        process.setArguments(args);
        process.setProcessChannelMode(captureErrors || !errorFile.isEmpty()
                                          ? QProcess::SeparateChannels
                                          : QProcess::ForwardedErrorChannel);
        if (!errorFile.isEmpty())
            process.setStandardErrorFile(errorFile);
        process.start();
        if (!process.waitForStarted(5000))
            return false;
        QElapsedTimer clock;
        clock.start();
        QByteArray out;
        while (!out.contains('\n') && clock.elapsed() < 10000) {
            if (!process.waitForReadyRead(int(10000 - clock.elapsed())))
                break;
            out += process.readAllStandardOutput();
        }
        ready = QString::fromLatin1(out.left(out.indexOf('\n')).trimmed());
        if (!ready.startsWith(QLatin1String("READY")))
            return false;
        for (const QString &item : ready.split(QLatin1Char(' '))) {
            const int eq = item.indexOf(QLatin1Char('='));
            if (eq > 0)
                fields.insert(item.left(eq), item.mid(eq + 1));
        }
        if (!args.contains(QStringLiteral("--no-vxi11"))
            && !args.contains(QStringLiteral("--no-portmapper"))
            && field(QStringLiteral("portmapper")) == QLatin1String("off")) {
            qWarning("zerlin-sim got no portmapper: port 111 belongs to another one");
            stop();
            return false;
        }
        return true;
    }

    // The link tests' meter: a pseudo-terminal linked inside a temporary folder and a raw
    // socket on a free port, besides VXI-11.
    bool startWithPty(const QStringList &extra = {})
    {
        ptyLink = dir.filePath(QStringLiteral("meter-pty"));
        QFile::remove(ptyLink);
        return start(QStringList{QStringLiteral("--pty"), ptyLink, QStringLiteral("--raw-port"),
                                 QStringLiteral("0")}
                     + extra);
    }

    void stop()
    {
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            if (!process.waitForFinished(5000)) {
                process.kill();
                process.waitForFinished(5000);
            }
        }
        if (captureErrors && process.isOpen())
            errors += process.readAllStandardError();
        fields.clear();
    }

    // With captureErrors set before start(), what the simulator wrote to stderr (all of it
    // once stopped); otherwise it goes to the test's own stderr.
    QByteArray errorOutput()
    {
        if (!errorFile.isEmpty()) {
            QFile file(errorFile);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }
        if (process.isOpen())
            errors += process.readAllStandardError();
        return errors;
    }

    // A field of the ready line, e.g. "vxi11", "raw", "pty" or "portmapper".
    QString field(const QString &name) const { return fields.value(name); }
    QString pty() const { return field(QStringLiteral("pty")); }
    // For stopping and continuing the simulator (a meter that hangs and recovers).
    qint64 processId() const { return process.processId(); }

    QString ready;
    bool captureErrors = false;
    // Set before start(): stderr goes to this file instead, which keeps filling while the
    // test's event loop is held (a pipe would fill up and stop the simulator).
    QString errorFile;
    QTemporaryDir dir;
    QString ptyLink;

private:
    QProcess process;
    QByteArray errors;
    QMap<QString, QString> fields;
};
