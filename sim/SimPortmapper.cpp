/*
 * Answers portmapper version 2 calls over TCP and UDP on one port number, from a single mapping
 * table held in memory. Both transports end in answerCall: TCP connections deliver calls already
 * parsed, while UDP datagrams go through answer, which parses them first. Each path also passes on
 * whether the peer is on loopback, because only such peers may change the table. The table gets
 * the service's own two entries once listen has both sockets open.
 */
#include "SimPortmapper.h"

#include <QNetworkDatagram>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>
#include <QtEndian>

namespace {

constexpr quint32 PmapProg = 100000;
constexpr quint32 PmapVers = 2;
enum : quint32 { PmapNull = 0, PmapSet = 1, PmapUnset = 2, PmapGetPort = 3, PmapDump = 4 };

// Decodes four big-endian words. Short arguments fail before *m is touched, and bytes after the
// first 16 are ignored.
bool readMapping(const QByteArray &args, SimPortmapper::Mapping *m)
{
    if (args.size() < 16)
        return false;
    const auto *p = reinterpret_cast<const uchar *>(args.constData());
    m->prog = qFromBigEndian<quint32>(p);
    m->vers = qFromBigEndian<quint32>(p + 4);
    m->prot = qFromBigEndian<quint32>(p + 8);
    m->port = qFromBigEndian<quint32>(p + 12);
    return true;
}

} // namespace

SimPortmapper::SimPortmapper(QObject *parent)
    : QObject(parent)
    , tcp(new QTcpServer(this))
    , udp(new QUdpSocket(this))
{
    connect(tcp, &QTcpServer::newConnection, this, &SimPortmapper::acceptTcp);
    connect(udp, &QUdpSocket::readyRead, this, &SimPortmapper::readUdp);
}

bool SimPortmapper::listen(const QHostAddress &address, quint16 port, QString *error)
{
    if (!tcp->listen(address, port)) {
        *error = tcp->errorString();
        return false;
    }
    // UDP takes the number TCP really got, so port 0 (system's choice) still gives both transports
    // the same port.
    if (!udp->bind(address, tcp->serverPort())) {
        *error = udp->errorString();
        tcp->close();
        return false;
    }
    const quint32 p = tcp->serverPort();
    // 6 and 17 are the IP protocol numbers of TCP and UDP.
    addMapping({PmapProg, PmapVers, 6, p});
    addMapping({PmapProg, PmapVers, 17, p});
    return true;
}

quint16 SimPortmapper::port() const
{
    return tcp->serverPort();
}

void SimPortmapper::addMapping(const Mapping &m)
{
    mappings.append(m);
}

// The first match wins, and 0 means not registered; PmapSet relies on that to detect a free slot.
quint32 SimPortmapper::lookup(quint32 prog, quint32 vers, quint32 prot) const
{
    for (const Mapping &m : mappings)
        if (m.prog == prog && m.vers == vers && m.prot == prot)
            return m.port;
    return 0;
}

QByteArray SimPortmapper::answer(const QByteArray &message, bool fromLoopback)
{
    using namespace SimRpc;
    Call call;
    if (!parseCall(message, &call))
        return QByteArray();
    return answerCall(call, fromLoopback);
}

QByteArray SimPortmapper::answerCall(const SimRpc::Call &call, bool fromLoopback)
{
    using namespace SimRpc;
    if (call.rpcvers != 2)
        return rpcMismatchReply(call.xid);
    if (call.prog != PmapProg)
        return acceptedReply(call.xid, ProgUnavail);
    if (call.vers != PmapVers) // rpcbind 3 and 4: clients retry with version 2
        return progMismatchReply(call.xid, PmapVers, PmapVers);

    QByteArray body;
    Mapping m{};
    switch (call.proc) {
    case PmapNull:
        return acceptedReply(call.xid, Success);
    case PmapGetPort:
        if (!readMapping(call.args, &m))
            return acceptedReply(call.xid, GarbageArgs);
        appendU32(body, lookup(m.prog, m.vers, m.prot));
        return acceptedReply(call.xid, Success, body);
    case PmapSet:
    case PmapUnset: {
        if (!readMapping(call.args, &m))
            return acceptedReply(call.xid, GarbageArgs);
        // Only local programs may change the table.
        bool done = false;
        // A refused change is still answered with Success, carrying 0 as its result. The
        // portmapper's own entries stay fixed even for local callers.
        if (fromLoopback && m.prog != PmapProg) {
            if (call.proc == PmapSet) {
                if (lookup(m.prog, m.vers, m.prot) == 0) {
                    mappings.append(m);
                    done = true;
                }
            } else {
                // Unset ignores protocol and port, so one call removes the TCP and UDP entries
                // together. Going backwards keeps the unvisited indices valid: with matches at 2
                // and 3, removing 3 leaves 2 in place.
                for (int i = mappings.size() - 1; i >= 0; --i) {
                    if (mappings.at(i).prog == m.prog && mappings.at(i).vers == m.vers) {
                        mappings.removeAt(i);
                        done = true;
                    }
                }
            }
        }
        appendU32(body, done ? 1 : 0);
        return acceptedReply(call.xid, Success, body);
    }
    case PmapDump:
        for (const Mapping &e : mappings) {
            // The list is encoded as a 1 before each entry and a 0 after the last, so two entries
            // take 2 * 20 + 4 = 44 bytes.
            appendU32(body, 1);
            appendU32(body, e.prog);
            appendU32(body, e.vers);
            appendU32(body, e.prot);
            appendU32(body, e.port);
        }
        appendU32(body, 0);
        return acceptedReply(call.xid, Success, body);
    default: // CALLIT (indirect calls) is not offered
        return acceptedReply(call.xid, ProcUnavail);
    }
}

void SimPortmapper::acceptTcp()
{
    while (QTcpSocket *socket = tcp->nextPendingConnection()) {
        auto *conn = new SimRpcConnection(socket, this);
        // Taken now because the socket no longer reports its peer address once disconnected.
        const bool loopback = socket->peerAddress().isLoopback();
        connect(conn, &SimRpcConnection::callReceived, this,
                [this, conn, loopback](const SimRpc::Call &call) {
                    conn->sendReply(answerCall(call, loopback));
                });
        connect(conn, &SimRpcConnection::closed, conn, &QObject::deleteLater);
    }
}

void SimPortmapper::readUdp()
{
    // Drains the queue, since readyRead isn't emitted once per datagram.
    while (udp->hasPendingDatagrams()) {
        const QNetworkDatagram d = udp->receiveDatagram(65536);
        const QByteArray reply = answer(d.data(), d.senderAddress().isLoopback());
        if (!reply.isEmpty())
            udp->writeDatagram(d.makeReply(reply));
    }
}
