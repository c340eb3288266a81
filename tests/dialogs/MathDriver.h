#pragma once

#include "FunInfo.h"
#include "Zerlin.h"

#include <QList>
#include <QPair>
#include <QtTest>

using Answers = QList<QPair<QString, QByteArray>>;
Q_DECLARE_METATYPE(Answers)

// An unopened driver whose replies are fed straight to its real decoder.
class MathDriver : public Zerlin
{
public:
    void setCurrentFunction(const QString &display, double range = 0)
    {
        for (FunInfo *fi : qAsConst(catalogue)) {
            if (fi->displayName == display && (range == 0 || fi->range == range)) {
                current = fi;
                return;
            }
        }
        QFAIL("no such function");
    }
    // The meter's reply to `cmd`, decoded as if `cmd` had just been written.
    void answer(const QString &cmd, const QByteArray &reply)
    {
        commandQueue().setPending(cmd);
        decodeFrame(reply + "\n");
    }
    void answerAll(const Answers &answers)
    {
        for (const auto &a : answers)
            answer(a.first, a.second);
    }
    // The queued command texts, oldest first; the list is emptied.
    QStringList take()
    {
        const QStringList texts = queuedCommands();
        clearQueue();
        return texts;
    }
};
