/*
 * Starts the simulator as a child process and blocks the caller until its first output line is
 * complete; field() then picks name=value pairs out of that line. start() must have succeeded
 * before field() is of use, and the destructor ends the process.
 */
#pragma once

#include "TestSupport.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTest>

// Runs zerlin-sim for one test and reads its READY line.
class SimProcess
{
public:
    ~SimProcess() { stop(); }

    bool start(const QStringList &args)
    {
        process.setProgram(TestSupport::binDir() + QStringLiteral("/zerlin-sim"));
        process.setArguments(args);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start();
        if (!process.waitForStarted(5000))
            return false;
        QByteArray out;
        // Output can come in pieces, so it is collected up to a line feed. The 10 s limit starts
        // anew for each piece.
        while (!out.contains('\n')) {
            if (!process.waitForReadyRead(10000))
                return false;
            out += process.readAllStandardOutput();
        }
        ready = QString::fromLatin1(out.left(out.indexOf('\n')));
        return ready.startsWith(QLatin1String("READY"));
    }

    // A field of the READY line, e.g. "vxi11" or "portmapper".
    QString field(const QString &name) const
    {
        // The name goes into the pattern unescaped, and \b keeps it from matching the tail of a
        // longer word.
        const QRegularExpression re(QStringLiteral("\\b%1=(\\S+)").arg(name));
        const auto m = re.match(ready);
        return m.hasMatch() ? m.captured(1) : QString();
    }

    void stop()
    {
        if (process.state() == QProcess::NotRunning)
            return;
        // The process may end by itself within 5 s and is killed only after that.
        process.terminate();
        if (!process.waitForFinished(5000)) {
            process.kill();
            process.waitForFinished(2000);
        }
    }

    QString ready;

private:
    QProcess process;
};
