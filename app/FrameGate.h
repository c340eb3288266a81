#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

// Keeps a fast stream of readings from repainting the window once per reading: the first
// change of a frame paints as usual, later ones within the frame interval are painted
// together when it ends. The widgets' contents change at once; only painting waits, and it
// waits for the whole window, so that a repaint never shows some widgets and leaves others
// out (which showed as an empty reading and an empty chart).
class FrameGate : public QObject
{
    Q_OBJECT
public:
    FrameGate(const QList<QWidget *> &widgets, int intervalMs, QObject *parent = nullptr);

    // Something shown by the widgets is about to change.
    void pulse();
    bool isHolding() const { return holding; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void release();

    QList<QPointer<QWidget>> widgets;
    // The windows holding the widgets while a frame is held, and those whose repaint waits.
    QList<QPointer<QWidget>> heldWindows;
    QList<QPointer<QWidget>> waiting;
    QTimer frame;
    bool holding = false;
};
