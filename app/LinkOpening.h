#pragma once

#include <QObject>

class QThread;
class SerialDev;

// Establishes one link's VISA session on a thread of its own, so that a peer that never
// answers holds up no window; reports back on the thread that started it.
class LinkOpening : public QObject
{
    Q_OBJECT
public:
    // Starts at once. The link stays busy (and must not be deleted) until finished.
    LinkOpening(SerialDev *link, QObject *parent = nullptr);
    // Waits for the thread: at most the link's open time-out.
    ~LinkOpening() override;

    SerialDev *link() const { return target; }
    bool isFinished() const { return done; }
    bool succeeded() const { return ok; }

    // Nobody wants the link any more: it is deleted, with this object, once the thread has
    // ended. Nothing is reported.
    void abandon();

signals:
    void finished(bool ok);

private:
    void threadEnded();

    SerialDev *target;
    QThread *thread = nullptr;
    bool done = false;
    bool ok = false;
    bool abandoned = false;
};
