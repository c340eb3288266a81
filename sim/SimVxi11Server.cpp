/*
 * Answers VXI-11 remote procedure calls on two TCP listeners and passes command text to one shared
 * meter. A device_write goes to the link's SimSession, whose replies collect in the link's output
 * queue. A device_read is parked in the link until output, a time-out, an abort or destroy_link
 * ends it through finishRead(), so a waiting read holds up no other call. Links belong to the
 * connection that created them, while the abort channel reaches them by id alone. A single
 * lockHolder id guards the device across links.
 */
#include "SimVxi11Server.h"

#include "SimMeter.h"
#include "SimSession.h"

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <cstring>

namespace {

// Values from the VXI-11 definition (vxi11.x).
enum : qint32 {
    ErrNone = VXI11_ERR_NONE,
    ErrSyntax = VXI11_ERR_SYNTAX,
    ErrNotAccessible = VXI11_ERR_NOT_ACCESSIBLE,
    ErrInvalidLink = VXI11_ERR_INVALID_LINK,
    ErrParameter = VXI11_ERR_PARAMETER,
    ErrChannelNotEst = VXI11_ERR_CHANNEL_NOT_EST,
    ErrNotSupported = VXI11_ERR_OP_NOT_SUPPORTED,
    ErrLocked = VXI11_ERR_LOCKED,
    ErrNoLock = VXI11_ERR_NO_LOCK_HELD,
    ErrIoTimeout = VXI11_ERR_IO_TIMEOUT,
    ErrAbort = VXI11_ERR_ABORT,
};

QByteArray errorBody(qint32 error)
{
    Device_Error e;
    e.error = error;
    return SimRpc::encode(reinterpret_cast<xdrproc_t>(xdr_Device_Error), &e);
}

// Accepts "INST12" but refuses "inst" without digits and "inst0x". The number isn't used further,
// so each accepted name leads to the same meter.
bool deviceNameOk(const char *name)
{
    // "inst0", "inst1", ... as VISA resources name them (case-insensitive).
    const QByteArray n = QByteArray(name).toLower();
    if (!n.startsWith("inst") || n.size() == 4)
        return false;
    for (int i = 4; i < n.size(); ++i)
        if (n.at(i) < '0' || n.at(i) > '9')
            return false;
    return true;
}

} // namespace

SimVxi11Server::SimVxi11Server(SimMeter *m, QObject *parent)
    : QObject(parent)
    , meter(m)
    , core(new QTcpServer(this))
    , abortServer(new QTcpServer(this))
{
    connect(core, &QTcpServer::newConnection, this, &SimVxi11Server::acceptCore);
    connect(abortServer, &QTcpServer::newConnection, this, &SimVxi11Server::acceptAbort);
}

SimVxi11Server::~SimVxi11Server()
{
    // Links are plain structs without a QObject parent, so they are deleted by hand. values()
    // returns a copy, which matters because destroyLink() changes the hash during the loop.
    const auto all = links.values();
    for (Link *l : all)
        destroyLink(l);
}

bool SimVxi11Server::listen(const QHostAddress &address, quint16 port, QString *error)
{
    if (!core->listen(address, port)) {
        *error = QStringLiteral("VXI-11 core port %1: %2").arg(port).arg(core->errorString());
        return false;
    }
    if (!abortServer->listen(address, 0)) {
        *error = QStringLiteral("VXI-11 abort channel: %1").arg(abortServer->errorString());
        // Both channels listen or neither does, so a failed start doesn't keep the core port
        // occupied.
        core->close();
        return false;
    }
    return true;
}

quint16 SimVxi11Server::corePort() const
{
    return core->serverPort();
}

quint16 SimVxi11Server::abortPort() const
{
    return abortServer->serverPort();
}

void SimVxi11Server::acceptCore()
{
    while (QTcpSocket *socket = core->nextPendingConnection()) {
        auto *conn = new SimRpcConnection(socket, this);
        connect(conn, &SimRpcConnection::callReceived, this,
                [this, conn](const SimRpc::Call &call) { handleCore(conn, call); });
        connect(conn, &SimRpcConnection::closed, this, [this, conn]() { connectionClosed(conn); });
    }
}

void SimVxi11Server::acceptAbort()
{
    while (QTcpSocket *socket = abortServer->nextPendingConnection()) {
        auto *conn = new SimRpcConnection(socket, this);
        connect(conn, &SimRpcConnection::callReceived, this,
                [this, conn](const SimRpc::Call &call) { handleAbort(conn, call); });
        connect(conn, &SimRpcConnection::closed, conn, &QObject::deleteLater);
    }
}

void SimVxi11Server::connectionClosed(SimRpcConnection *conn)
{
    // Links live as long as the connection that created them.
    const auto all = links.values();
    for (Link *l : all)
        if (l->conn == conn)
            destroyLink(l);
    // Forget the pointer before the object goes. Deletion is deferred because conn is still
    // emitting closed() here.
    intrChannels.removeAll(conn);
    conn->deleteLater();
}

// An id that was created on another connection gives null, just like an unknown id, and callers
// answer both with ErrInvalidLink.
SimVxi11Server::Link *SimVxi11Server::linkFor(qint32 id, SimRpcConnection *conn)
{
    Link *l = links.value(id);
    return (l && l->conn == conn) ? l : nullptr;
}

// Ids start at 1, so 0 can mean unlocked. With lockHolder 2, link 1 is shut out and link 2 is not.
bool SimVxi11Server::lockedByOther(const Link *link) const
{
    return lockHolder != 0 && lockHolder != link->id;
}

// Releases the lock if this link held it. Deleting the timer and the session also ends their
// signal connections, whose lambdas hold the bare link pointer. A waiting read gets no reply from
// here; a caller that wants one calls finishRead() first.
void SimVxi11Server::destroyLink(Link *link)
{
    links.remove(link->id);
    if (lockHolder == link->id)
        lockHolder = 0;
    delete link->timer;
    delete link->session;
    delete link;
}

void SimVxi11Server::handleAbort(SimRpcConnection *conn, const SimRpc::Call &call)
{
    using namespace SimRpc;
    if (call.prog != DEVICE_ASYNC) {
        conn->sendReply(acceptedReply(call.xid, ProgUnavail));
        return;
    }
    if (call.vers != DEVICE_ASYNC_VERSION) {
        conn->sendReply(progMismatchReply(call.xid, DEVICE_ASYNC_VERSION, DEVICE_ASYNC_VERSION));
        return;
    }
    if (call.proc == 0) {
        conn->sendReply(acceptedReply(call.xid, Success));
        return;
    }
    if (call.proc != device_abort) {
        conn->sendReply(acceptedReply(call.xid, ProcUnavail));
        return;
    }
    Device_Link lid = 0;
    if (!decode(call.args, reinterpret_cast<xdrproc_t>(xdr_Device_Link), &lid)) {
        conn->sendReply(acceptedReply(call.xid, GarbageArgs));
        return;
    }
    // linkFor() would fail here: the abort call arrives on a different connection from the one
    // that owns the link.
    Link *l = links.value(qint32(lid));
    if (!l) {
        conn->sendReply(acceptedReply(call.xid, Success, errorBody(ErrInvalidLink)));
        return;
    }
    // The waiting device_read is answered on the link's core connection first, then the abort call
    // on its own. With no read waiting, the abort still succeeds.
    if (l->reading)
        finishRead(l, ErrAbort, 0, QByteArray());
    conn->sendReply(acceptedReply(call.xid, Success, errorBody(ErrNone)));
}

void SimVxi11Server::handleCore(SimRpcConnection *conn, const SimRpc::Call &call)
{
    using namespace SimRpc;
    if (call.prog != DEVICE_CORE) {
        conn->sendReply(acceptedReply(call.xid, ProgUnavail));
        return;
    }
    if (call.vers != DEVICE_CORE_VERSION) {
        conn->sendReply(progMismatchReply(call.xid, DEVICE_CORE_VERSION, DEVICE_CORE_VERSION));
        return;
    }
    auto reply
        = [&](const QByteArray &body) { conn->sendReply(acceptedReply(call.xid, Success, body)); };
    auto garbage = [&]() { conn->sendReply(acceptedReply(call.xid, GarbageArgs)); };
#define XDRP(fn) reinterpret_cast<xdrproc_t>(fn)

    switch (call.proc) {
    case 0: // NULL procedure
        reply(QByteArray());
        return;

    case create_link: {
        Create_LinkParms p;
        // XDR decoding allocates strings and byte arrays where it finds a null pointer, so the
        // struct must start zeroed. freeDecoded() releases them afterwards.
        std::memset(&p, 0, sizeof p);
        if (!decode(call.args, XDRP(xdr_Create_LinkParms), &p))
            return garbage();
        Create_LinkResp r;
        std::memset(&r, 0, sizeof r);
        if (!p.device || !deviceNameOk(p.device)) {
            r.error = ErrNotAccessible;
        } else if (p.lockDevice && lockHolder != 0) {
            // Fails only a request that wants the lock itself. Without lockDevice the link is
            // created even while another holds the lock, and its reads and writes are refused
            // until the lock is free.
            r.error = ErrLocked;
        } else {
            auto *l = new Link;
            l->id = nextLinkId++;
            l->conn = conn;
            l->session = new SimSession(meter);
            l->timer = new QTimer;
            l->timer->setSingleShot(true);
            // Queue first, then try: a read already waiting takes the text at once, otherwise it
            // stays for a later device_read.
            connect(l->session, &SimSession::reply, this, [this, l](const QByteArray &text) {
                l->output.append(text);
                tryCompleteRead(l);
            });
            // Queued, because the signal comes from inside the session's pump(). Closing the
            // connection right there could destroy the link and delete the session while its code
            // still runs. The connection may be gone by delivery, hence the QPointer.
            connect(
                l->session, &SimSession::dropRequested, this,
                [c = QPointer<SimRpcConnection>(l->conn)]() {
                    if (c)
                        c->abort();
                },
                Qt::QueuedConnection);
            connect(l->timer, &QTimer::timeout, this,
                    [this, l]() { finishRead(l, ErrIoTimeout, 0, QByteArray()); });
            links.insert(l->id, l);
            meter->linkReset();
            if (p.lockDevice)
                lockHolder = l->id;
            r.error = ErrNone;
            r.lid = l->id;
            r.abortPort = abortPort();
            r.maxRecvSize = MaxRecvSize;
        }
        freeDecoded(XDRP(xdr_Create_LinkParms), &p);
        return reply(encode(XDRP(xdr_Create_LinkResp), &r));
    }

    case device_write: {
        Device_WriteParms p;
        std::memset(&p, 0, sizeof p);
        if (!decode(call.args, XDRP(xdr_Device_WriteParms), &p))
            return garbage();
        Device_WriteResp r;
        std::memset(&r, 0, sizeof r);
        Link *l = linkFor(qint32(p.lid), conn);
        // Copies the bytes, because freeDecoded() below releases the buffer they came in.
        const QByteArray data(p.data.data_val, int(p.data.data_len));
        const bool end = (p.flags & VXI11_FLAG_END) != 0;
        freeDecoded(XDRP(xdr_Device_WriteParms), &p);
        if (!l) {
            r.error = ErrInvalidLink;
        } else if (lockedByOther(l)) {
            r.error = ErrLocked;
        } else if (quint32(data.size()) > MaxRecvSize) {
            r.error = ErrParameter;
        } else {
            r.error = ErrNone;
            r.size = u_long(data.size());
            // Reply to the write first; the meter may answer (and drop the link) while it runs.
            reply(encode(XDRP(xdr_Device_WriteResp), &r));
            l->session->feed(data, end);
            return;
        }
        return reply(encode(XDRP(xdr_Device_WriteResp), &r));
    }

    case device_read: {
        Device_ReadParms p;
        std::memset(&p, 0, sizeof p);
        if (!decode(call.args, XDRP(xdr_Device_ReadParms), &p))
            return garbage();
        Link *l = linkFor(qint32(p.lid), conn);
        if (!l) {
            Device_ReadResp r;
            std::memset(&r, 0, sizeof r);
            r.error = ErrInvalidLink;
            return reply(encode(XDRP(xdr_Device_ReadResp), &r));
        }
        if (lockedByOther(l)) {
            Device_ReadResp r;
            std::memset(&r, 0, sizeof r);
            r.error = ErrLocked;
            return reply(encode(XDRP(xdr_Device_ReadResp), &r));
        }
        // The reply goes out when data is there or the I/O time-out has passed.
        l->reading = true;
        // Kept in the link, since p is gone by the time a delayed reply is built.
        l->read.xid = call.xid;
        l->read.requestSize = quint32(p.requestSize);
        l->read.termCharSet = (p.flags & VXI11_FLAG_TERMCHRSET) != 0;
        l->read.termChar = p.termChar;
        // Capped at 24 hours, 86400000 ms, so that the value fits the timer's int. A time-out of 0
        // still fires only from the event loop, so tryCompleteRead() below gets its chance first.
        l->timer->start(int(qMin<u_long>(p.io_timeout, 24u * 3600u * 1000u)));
        tryCompleteRead(l);
        return;
    }

    case device_readstb:
    case device_trigger:
    case device_clear:
    case device_remote:
    case device_local: {
        Device_GenericParms p;
        std::memset(&p, 0, sizeof p);
        if (!decode(call.args, XDRP(xdr_Device_GenericParms), &p))
            return garbage();
        Link *l = linkFor(qint32(p.lid), conn);
        qint32 error = ErrNone;
        // The status byte may be read while another link holds the lock; the other procedures in
        // this group are refused.
        if (!l)
            error = ErrInvalidLink;
        else if (lockedByOther(l) && call.proc != device_readstb)
            error = ErrLocked;
        else if (call.proc == device_clear) {
            // Both stages are emptied: commands and a delayed reply in the session, finished
            // replies in output. A read that is already waiting stays open.
            l->session->clear();
            l->output.clear();
        }
        if (call.proc == device_readstb) {
            Device_ReadStbResp r;
            std::memset(&r, 0, sizeof r);
            r.error = error;
            // Bit 4, message available.
            r.stb = (l && !l->output.isEmpty()) ? 0x10 : 0;
            return reply(encode(XDRP(xdr_Device_ReadStbResp), &r));
        }
        return reply(errorBody(error));
    }

    case device_lock: {
        Device_LockParms p;
        std::memset(&p, 0, sizeof p);
        if (!decode(call.args, XDRP(xdr_Device_LockParms), &p))
            return garbage();
        Link *l = linkFor(qint32(p.lid), conn);
        qint32 error = ErrNone;
        if (!l)
            error = ErrInvalidLink;
        else if (lockHolder != 0)
            error = ErrLocked; // held by another link, or already by this one
        else
            lockHolder = l->id;
        return reply(errorBody(error));
    }

    case device_unlock:
    case destroy_link: {
        Device_Link lid = 0;
        if (!decode(call.args, XDRP(xdr_Device_Link), &lid))
            return garbage();
        Link *l = linkFor(qint32(lid), conn);
        qint32 error = ErrNone;
        if (!l)
            error = ErrInvalidLink;
        else if (call.proc == device_unlock) {
            if (lockHolder != l->id)
                error = ErrNoLock;
            else
                lockHolder = 0;
        } else {
            // Answer the waiting read while the link still exists, since destroyLink() frees the
            // stored request.
            if (l->reading)
                finishRead(l, ErrAbort, 0, QByteArray());
            destroyLink(l);
        }
        return reply(errorBody(error));
    }

    case device_enable_srq: {
        Device_EnableSrqParms p;
        std::memset(&p, 0, sizeof p);
        if (!decode(call.args, XDRP(xdr_Device_EnableSrqParms), &p))
            return garbage();
        const qint32 error = linkFor(qint32(p.lid), conn) ? ErrNone : ErrInvalidLink;
        freeDecoded(XDRP(xdr_Device_EnableSrqParms), &p);
        return reply(errorBody(error));
    }

    case device_docmd: {
        Device_DocmdParms p;
        std::memset(&p, 0, sizeof p);
        if (!decode(call.args, XDRP(xdr_Device_DocmdParms), &p))
            return garbage();
        Device_DocmdResp r;
        std::memset(&r, 0, sizeof r);
        r.error = linkFor(qint32(p.lid), conn) ? ErrNotSupported : ErrInvalidLink;
        freeDecoded(XDRP(xdr_Device_DocmdParms), &p);
        return reply(encode(XDRP(xdr_Device_DocmdResp), &r));
    }

    case create_intr_chan: {
        Device_RemoteFunc p;
        std::memset(&p, 0, sizeof p);
        if (!decode(call.args, XDRP(xdr_Device_RemoteFunc), &p))
            return garbage();
        // The meter never raises a service request, so the channel is only remembered.
        qint32 error = ErrNone;
        if (intrChannels.contains(conn))
            error = VXI11_ERR_CHANNEL_ALREADY_EST;
        else
            intrChannels.append(conn);
        return reply(errorBody(error));
    }

    case destroy_intr_chan:
        return reply(errorBody(intrChannels.removeAll(conn) ? ErrNone : ErrChannelNotEst));

    default:
        conn->sendReply(acceptedReply(call.xid, ProcUnavail));
        return;
    }
#undef XDRP
}

// Hands out at most one message, or part of one, per read. With "1.5\n" queued and a request for 3
// bytes, the first read returns "1.5" with REQCNT and the next returns "\n" with END.
void SimVxi11Server::tryCompleteRead(Link *l)
{
    if (!l->reading || l->output.isEmpty())
        return;
    QByteArray &msg = l->output.first();
    int n = int(qMin<quint32>(l->read.requestSize, quint32(msg.size())));
    qint32 reason = 0;
    if (l->read.termCharSet) {
        const int pos = msg.indexOf(l->read.termChar);
        // The terminator counts only within the requested bytes and is itself included: "1;2\n"
        // with ';' gives n = 2 and leaves "2\n" queued.
        if (pos >= 0 && pos < n) {
            n = pos + 1;
            reason |= VXI11_REASON_CHR;
        }
    }
    const QByteArray data = msg.left(n);
    msg.remove(0, n);
    if (msg.isEmpty()) {
        // msg refers to this first element, so it must not be used after the removal; data already
        // holds the bytes.
        l->output.removeFirst();
        // END marks the end of a message, so a request that takes exactly the rest reports END
        // without REQCNT.
        reason |= VXI11_REASON_END;
    } else if (quint32(n) == l->read.requestSize) {
        reason |= VXI11_REASON_REQCNT;
    }
    finishRead(l, ErrNone, reason, data);
}

// Answers a parked read. The reading flag lets just one of data, time-out and abort do so;
// whichever comes later returns without effect.
void SimVxi11Server::finishRead(Link *l, qint32 error, qint32 reason, const QByteArray &data)
{
    if (!l->reading)
        return;
    l->reading = false;
    // Otherwise the old time-out could end a later read on the same link.
    l->timer->stop();
    Device_ReadResp r;
    std::memset(&r, 0, sizeof r);
    r.error = error;
    r.reason = reason;
    r.data.data_len = u_int(data.size());
    // XDR wants a non-const pointer, but encoding just reads through it. data outlives the call,
    // so the bytes need no copy here.
    r.data.data_val = const_cast<char *>(data.constData());
    l->conn->sendReply(SimRpc::acceptedReply(
        l->read.xid, SimRpc::Success,
        SimRpc::encode(reinterpret_cast<xdrproc_t>(xdr_Device_ReadResp), &r, data.size() + 64)));
}
