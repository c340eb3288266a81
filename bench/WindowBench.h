#pragma once

#include "DmmData.h"
#include "Widget.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <vector>

// Lateness of a 1 ms precise timer, in ms, while the event loop runs for `ms`; appended to
// `late`.
inline void measureTimerLateness(int ms, std::vector<double> &late)
{
    QElapsedTimer clock;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);
    qint64 last = 0;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        late.push_back(std::max(0.0, double(now - last) / 1e6 - 1.0));
        last = now;
    });
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    clock.start();
    tick.start();
    loop.exec();
}

// The value below which the fraction `p` of the samples lie; -1 without samples.
inline double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

// Feeds `count` readings of `fun` through the window's own intake, as the meter would, one
// every `stepMs` from `start`.
inline void feedReadings(Widget &w, const FunInfo *fun, long count, const QDateTime &start,
                         int stepMs)
{
    for (long i = 0; i < count; ++i) {
        const QString text = QStringLiteral("+%1").arg(1.0 + double(i % 1000) * 1e-5, 0, 'f', 5);
        auto *d = new DmmData(text.toLatin1(), fun);
        d->setText(text);
        d->setValue(text.toDouble());
        d->setTime(start.addMSecs(i * stepMs));
        w.slotDisplay(d);
        if (i % 10000 == 0)
            QCoreApplication::processEvents();
    }
}
