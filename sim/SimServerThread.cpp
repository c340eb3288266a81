/*
 * Hosts a server on a worker thread while callers stay on their own. Server calls hop across as
 * blocking queued invocations, so start() can copy ports and paths into plain members that the
 * getters read without crossing threads.
 */
#include "SimServerThread.h"

#include <QMetaObject>

SimServerThread::~SimServerThread()
{
    stop();
}

bool SimServerThread::start(const SimOptions &options, QString *error)
{
    stop();
    thread.start();
    server = new SimServer;
    server->moveToThread(&thread);
    bool ok = false;
    QMetaObject::invokeMethod(
        server,
        [&]() {
            ok = server->start(options, error);
            vxiPort = server->vxi11Port();
            rawPortValue = server->rawPort();
            pty = server->ptyPath();
            ready = server->readyLine();
        },
        Qt::BlockingQueuedConnection);
    if (!ok)
        stop();
    return ok;
}

void SimServerThread::stop()
{
    if (server) {
        SimServer *s = server;
        server = nullptr;
        // Delete the server on its own thread, and before quit(): the blocking call returns only
        // while that event loop still runs.
        QMetaObject::invokeMethod(
            s, [s]() { delete s; }, Qt::BlockingQueuedConnection);
    }
    if (thread.isRunning()) {
        thread.quit();
        thread.wait();
    }
    vxiPort = rawPortValue = 0;
    pty.clear();
    ready.clear();
}

void SimServerThread::withMeter(const std::function<void(SimMeter *)> &f)
{
    if (!server)
        return;
    QMetaObject::invokeMethod(
        server, [this, &f]() { f(server->meter()); }, Qt::BlockingQueuedConnection);
}
