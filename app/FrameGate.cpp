#include "FrameGate.h"

#include <QCoreApplication>
#include <QEvent>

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
    // The window of a widget changes when its dock floats; it is taken at each frame.
    for (QWidget *w : qAsConst(widgets)) {
        if (!w)
            continue;
        QWidget *window = w->window();
        if (!heldWindows.contains(window)) {
            heldWindows.append(window);
            window->installEventFilter(this);
        }
    }
}

bool FrameGate::eventFilter(QObject *watched, QEvent *event)
{
    // A window paints what changed in it when it gets this request; held back, the changes
    // collect and are painted together, every widget of the window in the same pass.
    if (holding && event->type() == QEvent::UpdateRequest) {
        auto *window = qobject_cast<QWidget *>(watched);
        if (window && !waiting.contains(window))
            waiting.append(window);
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void FrameGate::release()
{
    if (!holding)
        return;
    holding = false;
    for (const QPointer<QWidget> &window : qAsConst(heldWindows))
        if (window)
            window->removeEventFilter(this);
    heldWindows.clear();
    // The window asked once and waits for its answer before asking again: answer it now.
    for (const QPointer<QWidget> &window : qAsConst(waiting))
        if (window)
            QCoreApplication::postEvent(window, new QEvent(QEvent::UpdateRequest),
                                        Qt::LowEventPriority);
    waiting.clear();
}
