#pragma once

#include <QThread>

#include <atomic>

class Zerlin;

// The driver's worker: writes the queued commands in order and polls readings while
// the list is empty. The only thread that talks to the transport.
class ReadThread : public QThread
{
    Q_OBJECT

public:
    explicit ReadThread(Zerlin *dmm, QObject *parent = nullptr);

    std::atomic<bool> quit{false};
    std::atomic<bool> stopRequested{false};
    Zerlin *dmm;

protected:
    void run() override;
};
