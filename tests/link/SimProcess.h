#pragma once

#include "TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

// Runs zerlin-sim for a test and reads its ready line
// ("READY vxi11=<port> raw=<port> pty=<path> portmapper=<mode>").
class SimProcess
{
public:
    ~SimProcess() { stop(); }

    // Starts the simulator with a pseudo-terminal linked inside a temporary folder and a raw
    // socket on a free port; false when it does not report ready within 10 s.
    bool start(const QStringList &extra = {})
    {
        stop();
        ptyLink = dir.filePath(QStringLiteral("meter-pty"));
        QFile::remove(ptyLink);
        process.setProgram(QDir(TestSupport::binDir()).filePath(QStringLiteral("zerlin-sim")));
        process.setArguments(QStringList{"--pty", ptyLink, "--raw-port", "0"} + extra);
        process.setProcessChannelMode(QProcess::SeparateChannels);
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
        const QByteArray line = out.left(out.indexOf('\n')).trimmed();
        if (!line.startsWith("READY"))
            return false;
        for (const QByteArray &field : line.split(' ')) {
            const int eq = field.indexOf('=');
            if (eq > 0)
                fields.insert(QString::fromLatin1(field.left(eq)), QString::fromLatin1(field.mid(eq + 1)));
        }
        // Without the portmapper (its own, or rpcbind) a VXI-11 client would reach whichever
        // meter another portmapper on port 111 names.
        if (!extra.contains(QStringLiteral("--no-vxi11"))
            && !extra.contains(QStringLiteral("--no-portmapper"))
            && field(QStringLiteral("portmapper")) == QLatin1String("off")) {
            qWarning("zerlin-sim got no portmapper: port 111 belongs to another one");
            stop();
            return false;
        }
        return true;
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
        fields.clear();
    }

    QString field(const QString &name) const { return fields.value(name); }
    QString pty() const { return field(QStringLiteral("pty")); }

    QTemporaryDir dir;
    QString ptyLink;
    QProcess process;
    QMap<QString, QString> fields;
};
