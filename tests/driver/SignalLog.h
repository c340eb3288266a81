/*
 * Turns the driver signals connected here into lines of text, so that a test can compare a whole
 * sequence of notifications with one QStringList. The constructor makes the connections, and every
 * handler appends to the same list, so entries stand in the order in which the signals arrive.
 * What the driver emitted before the log was created is not in it, so tests create the log after
 * their setup.
 */
#pragma once

#include "Zerlin.h"

#include <QStringList>

// Records every change signal of a driver, in order, as "name(arguments)".
class SignalLog : public QObject
{
public:
    // The [=] lambdas hold copies of the helpers below, which therefore outlive the constructor.
    // Passing this as context ties the connections to the life of the log.
    explicit SignalLog(Zerlin *z)
    {
        // The range is written with at most six significant digits, so the 0.2 range of DCV gives
        // "DCV 0.2". A null function is a valid argument and gives "null".
        auto fi = [](const FunInfo *f) {
            return f ? QStringLiteral("%1 %2").arg(f->displayName).arg(f->range)
                     : QStringLiteral("null");
        };
        auto b = [](bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); };
        auto add = [this](const QString &s) { log.append(s); };
        connect(z, &Zerlin::funUpdated, this,
                [=](const FunInfo *f) { add("funUpdated(" + fi(f) + ")"); });
        connect(z, &Zerlin::rangeUpdated, this,
                [=](const FunInfo *f) { add("rangeUpdated(" + fi(f) + ")"); });
        connect(z, &Zerlin::unitUpdate, this, [=] { add("unitUpdate()"); });
        connect(z, &Zerlin::tempUnitUpdated, this,
                [=](QString u) { add("tempUnitUpdated(" + u + ")"); });
        connect(z, &Zerlin::nplcUpdated, this,
                [=](int n) { add(QStringLiteral("nplcUpdated(%1)").arg(n)); });
        connect(z, &Zerlin::impUpdated, this, [=](bool v) { add("impUpdated(" + b(v) + ")"); });
        connect(z, &Zerlin::rangeAutoUpdate, this, [=](const FunInfo *f, bool v) {
            add("rangeAutoUpdate(" + fi(f) + "," + b(v) + ")");
        });
        connect(z, &Zerlin::curTermUpdate, this,
                [=](QString t) { add("curTermUpdate(" + t + ")"); });
        connect(z, &Zerlin::contBeeperStateUpdate, this,
                [=](bool v) { add("contBeeperStateUpdate(" + b(v) + ")"); });
        connect(z, &Zerlin::statisticsStateUpdate, this,
                [=](bool v) { add("statisticsStateUpdate(" + b(v) + ")"); });
        connect(z, &Zerlin::limitStateUpdate, this,
                [=](bool v) { add("limitStateUpdate(" + b(v) + ")"); });
        connect(z, &Zerlin::limitLowerUpdate, this,
                [=](double v) { add(QStringLiteral("limitLowerUpdate(%1)").arg(v)); });
        connect(z, &Zerlin::limitUpperUpdate, this,
                [=](double v) { add(QStringLiteral("limitUpperUpdate(%1)").arg(v)); });
        connect(z, &Zerlin::statisticsValuesUpdate, this, [=] { add("statisticsValuesUpdate()"); });
        connect(z, &Zerlin::limitFailuresUpdate, this,
                [=](int v) { add(QStringLiteral("limitFailuresUpdate(%1)").arg(v)); });
        connect(z, &Zerlin::scaleStateUpdate, this,
                [=](bool v) { add("scaleStateUpdate(" + b(v) + ")"); });
        connect(z, &Zerlin::dBValueUpdate, this,
                [=](double v) { add(QStringLiteral("dBValueUpdate(%1)").arg(v)); });
        connect(z, &Zerlin::dBmValueUpdate, this,
                [=](double v) { add(QStringLiteral("dBmValueUpdate(%1)").arg(v)); });
        connect(z, &Zerlin::relStateUpdate, this,
                [=](bool v) { add("relStateUpdate(" + b(v) + ")"); });
        connect(z, &Zerlin::relDataUpdate, this,
                [=](double v) { add(QStringLiteral("relDataUpdate(%1)").arg(v)); });
        // The handler owns the reading: its text is copied first, then the object is deleted. A
        // slot connected to display after this one must not touch its argument.
        connect(z, &Zerlin::display, this, [=](const DmmData *d) {
            add("display(" + d->text() + ")");
            delete d;
        });
    }

    // Tests read this directly. It is never cleared here, so entries add up over the life of the
    // object.
    QStringList log;
};
