#pragma once

#include <QByteArray>
#include <QString>

#include <arpa/inet.h>
#include <climits>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

// A peer on a raw socket: a listening TCP socket on 127.0.0.1 (a free port) and the one
// connection it accepts. Blocking calls with time-outs, so that a test may also drive it from
// a thread of its own while the code under test blocks.
class LoopbackServer
{
public:
    LoopbackServer()
    {
        listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        listening = listener >= 0 && ::bind(listener, reinterpret_cast<sockaddr *>(&addr), len) == 0
                    && ::listen(listener, 4) == 0
                    && ::getsockname(listener, reinterpret_cast<sockaddr *>(&addr), &len) == 0;
        port = ntohs(addr.sin_port);
    }
    ~LoopbackServer()
    {
        hangUp();
        stopListening();
    }
    LoopbackServer(const LoopbackServer &) = delete;
    LoopbackServer &operator=(const LoopbackServer &) = delete;

    // False when no port could be had.
    bool isListening() const { return listening; }

    // The VISA resource of a raw socket to this server.
    QByteArray socketResource() const
    {
        return "TCPIP0::127.0.0.1::" + QByteArray::number(port) + "::SOCKET";
    }

    // Waits for the one connection; false when none came within `timeoutMs`.
    bool accept(int timeoutMs = 5000)
    {
        pollfd p{listener, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) != 1)
            return false;
        peer = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        return peer >= 0;
    }

    // Writes all of `bytes`; false once the connection is gone (no SIGPIPE).
    bool send(const QByteArray &bytes)
    {
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t n
                = ::send(peer, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            done += n;
        }
        return true;
    }

    // Up to `expected` bytes, less when nothing more came for `timeoutMs` or the peer hung up.
    QByteArray receive(int expected, int timeoutMs = 5000)
    {
        QByteArray got;
        while (got.size() < expected) {
            pollfd p{peer, POLLIN, 0};
            if (::poll(&p, 1, timeoutMs) != 1)
                break;
            char buf[1024];
            const ssize_t n = ::read(peer, buf, sizeof buf);
            if (n <= 0)
                break;
            got.append(buf, int(n));
        }
        return got;
    }

    // Whatever arrives until the other side hangs up (or nothing came for `timeoutMs`).
    QByteArray receiveUntilClosed(int timeoutMs = 5000) { return receive(INT_MAX, timeoutMs); }

    // Closes the accepted connection.
    void hangUp()
    {
        if (peer >= 0)
            ::close(peer);
        peer = -1;
    }

    // Closes the listening socket: a connection to `port` is then refused.
    void stopListening()
    {
        if (listener >= 0)
            ::close(listener);
        listener = -1;
    }

    unsigned short port = 0;

private:
    int listener = -1;
    int peer = -1;
    bool listening = false;
};
