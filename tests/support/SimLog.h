#pragma once

#include <QByteArray>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

// What zerlin-sim -v says it did, read from its standard error: the reading replies it sent
// (in order), how many faults it injected, and its own count of readings printed when it
// stops. Soak tests compare this with what the program recorded.
struct SimLog
{
    QStringList readings;
    int faults = 0;
    int readingsSent = -1;

    static SimLog parse(const QByteArray &log)
    {
        SimLog out;
        QByteArray lastCommand;
        bool garbage = false;
        for (const QByteArray &raw : log.split('\n')) {
            const QByteArray line = raw.trimmed();
            if (line.startsWith("<- ")) {
                lastCommand = line.mid(3);
                garbage = false;
            } else if (line.startsWith("-- ")) {
                if (line.contains("fault)") || line.contains("dropping the link"))
                    ++out.faults;
                if (line.contains("garbage fault"))
                    garbage = true;
            } else if (line.startsWith("-> ")) {
                QByteArray text = line.mid(3);
                const int delay = text.indexOf("  (+");
                if (delay >= 0)
                    text.truncate(delay);
                if (lastCommand == "READ?" && !garbage)
                    out.readings.append(QString::fromLatin1(text));
            } else if (line.startsWith("zerlin-sim: ") && line.endsWith(" readings sent")) {
                out.readingsSent = line.mid(12, line.indexOf(" readings") - 12).toInt();
            }
        }
        return out;
    }

    // Faults injected so far, from the log as it grows.
    static int faultsIn(const QByteArray &log)
    {
        return log.count("fault)\n") + log.count("dropping the link\n");
    }

    // The texts of `accepted` (readings a program took, in order) that are not, in the same
    // order, readings the simulator sent.
    QStringList notSent(const QStringList &accepted) const
    {
        QStringList unsent;
        int from = 0;
        for (const QString &text : accepted) {
            const int at = readings.indexOf(text, from);
            if (at < 0)
                unsent.append(text);
            else
                from = at + 1;
        }
        return unsent;
    }

    // What is wrong with the readings a program took (`accepted`, in order) against what the
    // simulator sent; empty when nothing is. Only garbage (with `garbage`) becomes a reading
    // the meter did not send, and then a zero reading (no digit in its text). A reading is
    // lost only with a fault that may take one (with `mayLose`), besides the one in flight
    // when the run ends; and at least half of those sent were taken.
    QString takenWrongly(const QStringList &accepted, bool garbage, bool mayLose) const
    {
        const QStringList unsent = notSent(accepted);
        QStringList wrong;
        for (const QString &text : unsent) {
            if (!garbage || text.contains(QRegularExpression(QStringLiteral("\\d"))))
                wrong.append(text);
        }
        if (!wrong.isEmpty())
            return QStringLiteral("not sent as readings: ") + wrong.mid(0, 5).join(' ');
        const int taken = accepted.size() - unsent.size();
        const int lost = readingsSent - taken;
        if (lost > (mayLose ? faults : 0) + 1)
            return QStringLiteral("%1 readings lost").arg(lost);
        if (taken < readingsSent / 2)
            return QStringLiteral("only %1 of %2 readings taken").arg(taken).arg(readingsSent);
        return QString();
    }
};
