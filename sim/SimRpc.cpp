/*
 * Parses and builds ONC RPC messages, and runs the TCP connections that carry them. Socket bytes
 * collect in buffer, fragments are joined in record, and finished records wait in queue until
 * processNext hands them out through callReceived. The busy flag ties the two directions together:
 * it is set before a call goes out and cleared by sendReply, so a call left without a reply holds
 * up every later one on that connection. Argument and result bodies pass through decode and
 * encode, which wrap the XDR routines.
 */
#include "SimRpc.h"

#include <QTcpSocket>
#include <QtEndian>

namespace SimRpc {

namespace {

constexpr quint32 MsgCall = 0;
constexpr quint32 MsgReply = 1;
constexpr quint32 MsgAccepted = 0;
constexpr quint32 MsgDenied = 1;
constexpr quint32 RpcMismatch = 0;
// The RPC standard's limit for a credential or verifier body. Checking it first also keeps the
// padding sum in skipAuth() from overflowing.
constexpr int MaxAuthBytes = 400;

bool readU32(const QByteArray &m, int *pos, quint32 *v)
{
    // On failure neither the position nor the output value changes.
    if (*pos + 4 > m.size())
        return false;
    *v = qFromBigEndian<quint32>(reinterpret_cast<const uchar *>(m.constData() + *pos));
    *pos += 4;
    return true;
}

bool skipAuth(const QByteArray &m, int *pos)
{
    quint32 flavor = 0, len = 0;
    if (!readU32(m, pos, &flavor) || !readU32(m, pos, &len) || len > MaxAuthBytes)
        return false;
    // XDR pads opaque data to a multiple of four: 5 bytes occupy 8, while 8 stay 8.
    const int padded = int((len + 3) & ~3u);
    if (*pos + padded > m.size())
        return false;
    *pos += padded;
    return true;
}

QByteArray replyHeader(quint32 xid, quint32 replyStat)
{
    QByteArray out;
    appendU32(out, xid);
    appendU32(out, MsgReply);
    appendU32(out, replyStat);
    return out;
}

} // namespace

void appendU32(QByteArray &out, quint32 v)
{
    uchar b[4];
    qToBigEndian(v, b);
    out.append(reinterpret_cast<const char *>(b), 4);
}

bool parseCall(const QByteArray &m, Call *call)
{
    int pos = 0;
    quint32 type = 0;
    if (!readU32(m, &pos, &call->xid) || !readU32(m, &pos, &type) || type != MsgCall)
        return false;
    // The RPC version is stored but not judged here, so that processNext() still has the xid it
    // needs for a mismatch reply.
    if (!readU32(m, &pos, &call->rpcvers) || !readU32(m, &pos, &call->prog)
        || !readU32(m, &pos, &call->vers) || !readU32(m, &pos, &call->proc))
        return false;
    // Credential, then verifier; both are stepped over unread, and the arguments start right after
    // them.
    if (!skipAuth(m, &pos) || !skipAuth(m, &pos))
        return false;
    call->args = m.mid(pos);
    return true;
}

QByteArray acceptedReply(quint32 xid, AcceptStat stat, const QByteArray &body)
{
    QByteArray out = replyHeader(xid, MsgAccepted);
    appendU32(out, 0); // verifier: AUTH_NONE
    appendU32(out, 0);
    appendU32(out, stat);
    out.append(body);
    return out;
}

QByteArray progMismatchReply(quint32 xid, quint32 low, quint32 high)
{
    QByteArray body;
    appendU32(body, low);
    appendU32(body, high);
    return acceptedReply(xid, ProgMismatch, body);
}

QByteArray rpcMismatchReply(quint32 xid)
{
    QByteArray out = replyHeader(xid, MsgDenied);
    appendU32(out, RpcMismatch);
    // Lowest and highest supported RPC version, both 2.
    appendU32(out, 2);
    appendU32(out, 2);
    return out;
}

namespace {

// Where the one variable-length field of a call's arguments declares its length, for the
// argument types that have one; -1 for the others.
int lengthFieldOffset(xdrproc_t proc)
{
    // Each fixed field takes four bytes in XDR, booleans included, so the three fields ahead of
    // the length put it at offset 12.
    if (proc == reinterpret_cast<xdrproc_t>(xdr_Create_LinkParms))
        return 12; // clientId, lockDevice, lock_timeout, then device<>
    if (proc == reinterpret_cast<xdrproc_t>(xdr_Device_WriteParms))
        return 16; // lid, io_timeout, lock_timeout, flags, then data<>
    if (proc == reinterpret_cast<xdrproc_t>(xdr_Device_DocmdParms))
        return 28; // lid, flags, io_timeout, lock_timeout, cmd, network_order, datasize, data_in<>
    return -1;
}

} // namespace

// The object must come in zeroed, since XDR allocates only where it finds a null pointer. After
// success the caller releases the contents with freeDecoded().
bool decode(const QByteArray &args, xdrproc_t proc, void *object)
{
    // The XDR routines allocate what a length field declares before they find the bytes
    // missing: a declared length beyond the message is refused first, so that a few bytes
    // from a client cannot make us reserve gigabytes.
    const int at = lengthFieldOffset(proc);
    if (at >= 0) {
        int pos = at;
        quint32 len = 0;
        // readU32() has moved pos past the length, so the difference is what really follows. With
        // 24 argument bytes and the length at 16, pos is 20 and a length above 4 is refused.
        if (!readU32(args, &pos, &len) || len > quint32(args.size() - pos))
            return false;
    }
    XDR xdrs;
    xdrmem_create(&xdrs, const_cast<char *>(args.constData()), u_int(args.size()), XDR_DECODE);
    const bool ok = proc(&xdrs, object);
    xdr_destroy(&xdrs);
    // A routine that fails midway may already have allocated earlier fields.
    if (!ok)
        freeDecoded(proc, object);
    return ok;
}

QByteArray encode(xdrproc_t proc, void *object, int sizeHint)
{
    // The XDR memory stream cannot grow: the default hint gives 320 bytes, and a result that does
    // not fit comes back as an empty array.
    QByteArray out(sizeHint + 64, '\0');
    XDR xdrs;
    xdrmem_create(&xdrs, out.data(), u_int(out.size()), XDR_ENCODE);
    const bool ok = proc(&xdrs, object);
    const int len = int(xdr_getpos(&xdrs));
    xdr_destroy(&xdrs);
    if (!ok)
        return QByteArray();
    out.truncate(len);
    return out;
}

void freeDecoded(xdrproc_t proc, void *object)
{
    xdr_free(proc, static_cast<char *>(object));
}

} // namespace SimRpc

SimRpcConnection::SimRpcConnection(QTcpSocket *s, QObject *parent)
    : QObject(parent)
    , socket(s)
{
    socket->setParent(this);
    connect(socket, &QTcpSocket::readyRead, this, &SimRpcConnection::readSocket);
    connect(socket, &QTcpSocket::disconnected, this, &SimRpcConnection::closed);
}

void SimRpcConnection::abort()
{
    socket->abort();
}

void SimRpcConnection::readSocket()
{
    // Larger records than this are not VXI-11 traffic we accept (our maxRecvSize is far below).
    constexpr quint32 MaxRecord = 8u << 20;
    buffer.append(socket->readAll());
    while (buffer.size() >= 4) {
        const quint32 mark
            = qFromBigEndian<quint32>(reinterpret_cast<const uchar *>(buffer.constData()));
        // The top bit marks the last fragment of a record and the other 31 bits give its length:
        // 0x80000028 is a final fragment of 40 bytes.
        const quint32 len = mark & 0x7fffffffu;
        // The limit covers the joined record, so many small fragments cannot exceed it either.
        // Testing len alone first keeps the sum within 32 bits.
        if (len > MaxRecord || quint32(record.size()) + len > MaxRecord) {
            socket->abort();
            return;
        }
        // An incomplete fragment stays in the buffer, mark included, until more data arrives.
        if (quint32(buffer.size()) < 4 + len)
            break;
        record.append(buffer.constData() + 4, int(len));
        buffer.remove(0, int(4 + len));
        if (mark & 0x80000000u) {
            queue.append(record);
            record.clear();
        }
    }
    processNext();
}

void SimRpcConnection::processNext()
{
    while (!busy && !queue.isEmpty()) {
        const QByteArray message = queue.takeFirst();
        SimRpc::Call call;
        if (!SimRpc::parseCall(message, &call))
            continue; // not a call: nothing sensible to answer
        if (call.rpcvers != 2) {
            busy = true;
            sendReply(SimRpc::rpcMismatchReply(call.xid));
            continue;
        }
        // Set before the signal, because a handler may reply inside it; sendReply() then clears
        // the flag and this loop goes on to the next call.
        busy = true;
        emit callReceived(call);
    }
}

void SimRpcConnection::sendReply(const QByteArray &message)
{
    QByteArray out;
    // The whole reply goes out as one final fragment: 24 bytes get the mark 0x80000018.
    SimRpc::appendU32(out, 0x80000000u | quint32(message.size()));
    out.append(message);
    socket->write(out);
    busy = false;
    // Resumes the queue after a delayed reply. Queued, so that replying inside callReceived does
    // not re-enter processNext().
    QMetaObject::invokeMethod(this, &SimRpcConnection::processNext, Qt::QueuedConnection);
}
