#pragma once

#include "SimRpc.h"

#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>

class QTcpServer;
class QTimer;
class SimMeter;
class SimSession;

// The VXI-11 core and abort channels in front of the meter. Every link has its own input and
// output; all links talk to the one meter.
class SimVxi11Server : public QObject
{
    Q_OBJECT
public:
    SimVxi11Server(SimMeter *meter, QObject *parent = nullptr);
    ~SimVxi11Server() override;

    // Port 0 picks free ports; the abort channel always gets a free port.
    bool listen(const QHostAddress &address, quint16 corePort, QString *error);
    quint16 corePort() const;
    quint16 abortPort() const;
    int linkCount() const { return links.size(); }

    // Largest device_write the server announces in create_link.
    static constexpr quint32 MaxRecvSize = 65536;

private:
    struct PendingRead
    {
        quint32 xid = 0;
        quint32 requestSize = 0;
        bool termCharSet = false;
        char termChar = '\n';
    };
    struct Link
    {
        qint32 id = 0;
        SimRpcConnection *conn = nullptr;
        SimSession *session = nullptr;
        QList<QByteArray> output; // reply messages not yet read, oldest first
        bool reading = false;
        PendingRead read;
        QTimer *timer = nullptr;
    };

    void acceptCore();
    void acceptAbort();
    void handleCore(SimRpcConnection *conn, const SimRpc::Call &call);
    void handleAbort(SimRpcConnection *conn, const SimRpc::Call &call);
    void connectionClosed(SimRpcConnection *conn);
    Link *linkFor(qint32 id, SimRpcConnection *conn);
    void destroyLink(Link *link);
    void tryCompleteRead(Link *link);
    void finishRead(Link *link, qint32 error, qint32 reason, const QByteArray &data);
    bool lockedByOther(const Link *link) const;

    SimMeter *meter;
    QTcpServer *core;
    QTcpServer *abortServer;
    QHash<qint32, Link *> links;
    qint32 nextLinkId = 1;
    qint32 lockHolder = 0; // link id, 0 when the device is not locked
    QList<SimRpcConnection *> intrChannels;
};
