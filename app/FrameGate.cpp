#include "FrameGate.h"

FrameGate::FrameGate(const QList<QWidget *> &gated, int intervalMs, QObject *parent)
    : QObject(parent)
{
    for (QWidget *w : gated)
        widgets.append(w);
    frame.setSingleShot(true);
    frame.setInterval(intervalMs);
    connect(&frame, &QTimer::timeout, this, &FrameGate::release);
}

void FrameGate::pulse()
{
    if (!frame.isActive()) {
        frame.start();
        return;
    }
    if (holding)
        return;
    holding = true;
    for (QWidget *w : qAsConst(widgets))
        if (w)
            w->setUpdatesEnabled(false);
}

void FrameGate::release()
{
    if (!holding)
        return;
    holding = false;
    // Enabling updates again repaints each widget whole, once.
    for (QWidget *w : qAsConst(widgets))
        if (w)
            w->setUpdatesEnabled(true);
}
