/*
 * Runs a link's blocking establish() on a worker thread and brings the result back through the
 * event loop of the starting thread. The link stays busy from the constructor until threadEnded()
 * or the destructor.
 */
#include "LinkOpening.h"

#include "SerialDev.h"

#include <QThread>

LinkOpening::LinkOpening(SerialDev *link, QObject *parent)
    : QObject(parent)
    , target(link)
{
    link->setBusy(true);
    // The result is written before the thread ends and read only after its end is reported.
    thread = QThread::create([this] { ok = target->establish(); });
    connect(thread, &QThread::finished, this, &LinkOpening::threadEnded, Qt::QueuedConnection);
    thread->start();
}

LinkOpening::~LinkOpening()
{
    if (thread) {
        thread->wait();
        delete thread;
    }
    // When threadEnded() never ran, the busy mark is still set and must go before the link may be
    // deleted.
    if (!done && target)
        target->setBusy(false);
    if (abandoned)
        delete target;
}

void LinkOpening::abandon()
{
    abandoned = true;
    if (done)
        deleteLater();
}

void LinkOpening::threadEnded()
{
    thread->wait();
    delete thread;
    thread = nullptr;
    done = true;
    target->setBusy(false);
    if (abandoned) {
        deleteLater();
        return;
    }
    emit finished(ok);
}
