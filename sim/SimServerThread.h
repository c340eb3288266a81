#pragma once

#include "SimServer.h"

#include <QThread>

#include <functional>

// Runs a SimServer on a thread of its own, so that a test can talk to it with blocking clients
// from its main thread. start() returns once the front ends listen.
class SimServerThread
{
public:
    SimServerThread() = default;
    ~SimServerThread();
    SimServerThread(const SimServerThread &) = delete;
    SimServerThread &operator=(const SimServerThread &) = delete;

    bool start(const SimOptions &options, QString *error);
    void stop();

    quint16 vxi11Port() const { return vxiPort; }
    quint16 rawPort() const { return rawPortValue; }
    QString ptyPath() const { return pty; }
    QString readyLine() const { return ready; }
    // Runs `f` with the meter on the server's thread and waits for it (faults, signals).
    void withMeter(const std::function<void(SimMeter *)> &f);

private:
    QThread thread;
    SimServer *server = nullptr;
    quint16 vxiPort = 0;
    quint16 rawPortValue = 0;
    QString pty;
    QString ready;
};
