#pragma once

#include "SimRpc.h"

#include <QHostAddress>
#include <QList>
#include <QObject>

class QTcpServer;
class QUdpSocket;

// A small portmapper (program 100000, version 2) on port 111, TCP and UDP: it answers GETPORT
// for the programs registered with it, and a version mismatch to the rpcbind versions 3 and 4
// so that clients fall back to version 2.
class SimPortmapper : public QObject
{
    Q_OBJECT
public:
    struct Mapping
    {
        quint32 prog;
        quint32 vers;
        quint32 prot; // 6 TCP, 17 UDP
        quint32 port;
    };

    explicit SimPortmapper(QObject *parent = nullptr);

    // Binds TCP and UDP `port` (111 unless a test asks otherwise).
    bool listen(const QHostAddress &address, quint16 port, QString *error);
    quint16 port() const;
    void addMapping(const Mapping &m);

    // Answers one call message; public so that it can be exercised without sockets.
    QByteArray answer(const QByteArray &message, bool fromLoopback);
    QByteArray answerCall(const SimRpc::Call &call, bool fromLoopback);

private:
    void acceptTcp();
    void readUdp();
    quint32 lookup(quint32 prog, quint32 vers, quint32 prot) const;

    QTcpServer *tcp;
    QUdpSocket *udp;
    QList<Mapping> mappings;
};
