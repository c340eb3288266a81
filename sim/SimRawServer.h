#pragma once

#include <QHostAddress>
#include <QObject>

class QTcpServer;
class SimMeter;

// SCPI over a plain TCP socket, line-feed terminated (the "SOCKET" resource of VISA).
class SimRawServer : public QObject
{
    Q_OBJECT
public:
    SimRawServer(SimMeter *meter, QObject *parent = nullptr);

    // Port 0 picks a free port; false with `error` set when the port cannot be bound.
    bool listen(const QHostAddress &address, quint16 port, QString *error);
    quint16 port() const;

private:
    void acceptConnections();

    SimMeter *meter;
    QTcpServer *server;
};
