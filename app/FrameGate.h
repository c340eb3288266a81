#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

// Keeps a fast stream of readings from repainting the window once per reading: the first
// change of a frame paints as usual, later ones within the frame interval are painted
// together when it ends. The widgets' contents change at once; only painting waits.
class FrameGate : public QObject
{
    Q_OBJECT
public:
    FrameGate(const QList<QWidget *> &widgets, int intervalMs, QObject *parent = nullptr);

    // Something shown by the widgets is about to change.
    void pulse();
    bool isHolding() const { return holding; }

private:
    void release();

    QList<QPointer<QWidget>> widgets;
    QTimer frame;
    bool holding = false;
};
