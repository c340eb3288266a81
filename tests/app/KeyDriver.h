#pragma once

#include "Zerlin.h"

#include <QtTest>

// An unopened driver whose current function and reported state the tests set directly;
// what the keys queue is read back from its command list.
class KeyDriver : public Zerlin
{
public:
    FunInfo *find(const QString &display, double range = 0) const
    {
        for (FunInfo *fi : catalogue) {
            if (fi->displayName == display && (range == 0 || qFuzzyCompare(fi->range, range)))
                return fi;
        }
        return nullptr;
    }
    void setCurrent(const QString &display, double range = 0)
    {
        current = find(display, range);
        QVERIFY2(current.load(), qPrintable(display));
    }
    StateCache &reported() { return state; }
    // The queued command texts, oldest first; the list is emptied.
    QStringList take()
    {
        const QStringList texts = queuedCommands();
        clearQueue();
        return texts;
    }
};
