// The simulator's handling of what clients send: SCPI command lines through a session
// (the first byte even), or an RPC call message with the VXI-11 argument decoders (odd).
#include "FuzzCheck.h"

#include "SimMeter.h"
#include "SimRpc.h"
#include "SimSession.h"

namespace {

void scpi(const QByteArray &bytes, bool end)
{
    SimMeter meter(7);
    SimSession session(&meter);
    int replies = 0;
    QObject::connect(&session, &SimSession::reply, [&](const QByteArray &text) {
        ++replies;
        // One reply is one line.
        FUZZ_CHECK(text.endsWith('\n') && text.indexOf('\n') == text.size() - 1);
    });
    // Fed in two pieces, as a network link may split it.
    const int cut = bytes.isEmpty() ? 0 : int(uchar(bytes.at(0))) % (bytes.size() + 1);
    session.feed(bytes.left(cut));
    session.feed(bytes.mid(cut), end);
    FUZZ_CHECK(replies <= bytes.count('\n') + 1 + bytes.count(';'));
}

template<typename T>
void decodeAs(const QByteArray &args, xdrproc_t proc)
{
    T object{};
    if (SimRpc::decode(args, proc, &object))
        SimRpc::freeDecoded(proc, &object);
}

void rpc(const QByteArray &message)
{
    SimRpc::Call call;
    if (!SimRpc::parseCall(message, &call))
        return;
    FUZZ_CHECK(call.args.size() <= message.size());
    decodeAs<Create_LinkParms>(call.args, xdrproc_t(xdr_Create_LinkParms));
    decodeAs<Device_WriteParms>(call.args, xdrproc_t(xdr_Device_WriteParms));
    decodeAs<Device_ReadParms>(call.args, xdrproc_t(xdr_Device_ReadParms));
    decodeAs<Device_GenericParms>(call.args, xdrproc_t(xdr_Device_GenericParms));
    decodeAs<Device_LockParms>(call.args, xdrproc_t(xdr_Device_LockParms));
    decodeAs<Device_EnableSrqParms>(call.args, xdrproc_t(xdr_Device_EnableSrqParms));
    decodeAs<Device_DocmdParms>(call.args, xdrproc_t(xdr_Device_DocmdParms));
    decodeAs<Device_RemoteFunc>(call.args, xdrproc_t(xdr_Device_RemoteFunc));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput in(data, size);
    const unsigned what = in.byte();
    size_t n = 0;
    const char *rest = in.rest(&n);
    const QByteArray bytes(rest, int(n));
    if (what % 2 == 0)
        scpi(bytes, what & 2);
    else
        rpc(bytes);
    return 0;
}
