#pragma once

#include "vxi11.h"

#include <QByteArray>
#include <QList>
#include <QObject>

class QTcpSocket;

// ONC RPC message framing for our servers: call headers, reply headers, and XDR bodies through
// the routines that rpcgen generated.
namespace SimRpc {

enum AcceptStat : quint32 {
    Success = 0,
    ProgUnavail = 1,
    ProgMismatch = 2,
    ProcUnavail = 3,
    GarbageArgs = 4,
    SystemErr = 5
};

struct Call
{
    quint32 xid = 0;
    quint32 rpcvers = 0;
    quint32 prog = 0;
    quint32 vers = 0;
    quint32 proc = 0;
    QByteArray args;
};

// Parses a call message; false when it is not a well-formed call.
bool parseCall(const QByteArray &message, Call *call);
QByteArray acceptedReply(quint32 xid, AcceptStat stat, const QByteArray &body = QByteArray());
QByteArray progMismatchReply(quint32 xid, quint32 low, quint32 high);
// Denied: the caller speaks another RPC version than 2.
QByteArray rpcMismatchReply(quint32 xid);

bool decode(const QByteArray &args, xdrproc_t proc, void *object);
QByteArray encode(xdrproc_t proc, void *object, int sizeHint = 256);
void freeDecoded(xdrproc_t proc, void *object);

void appendU32(QByteArray &out, quint32 v);

} // namespace SimRpc

// One TCP connection that carries RPC calls in record-marked fragments. Calls are handed out
// one at a time: the next one waits until the current one has its reply, which the handler
// may send at once or later (a read that waits for data).
class SimRpcConnection : public QObject
{
    Q_OBJECT
public:
    explicit SimRpcConnection(QTcpSocket *socket, QObject *parent = nullptr);

    void sendReply(const QByteArray &message);
    void abort();

signals:
    void callReceived(const SimRpc::Call &call);
    void closed();

private:
    void readSocket();
    void processNext();

    QTcpSocket *socket;
    QByteArray buffer;
    QByteArray record;
    QList<QByteArray> queue;
    bool busy = false;
};
