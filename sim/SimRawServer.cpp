/*
 * Gives each TCP connection its own SimSession on the one shared meter, and passes bytes between
 * socket and session until the link ends.
 */
#include "SimRawServer.h"

#include "SimMeter.h"
#include "SimSession.h"

#include <QTcpServer>
#include <QTcpSocket>

SimRawServer::SimRawServer(SimMeter *m, QObject *parent)
    : QObject(parent)
    , meter(m)
    , server(new QTcpServer(this))
{
    connect(server, &QTcpServer::newConnection, this, &SimRawServer::acceptConnections);
}

bool SimRawServer::listen(const QHostAddress &address, quint16 port, QString *error)
{
    if (server->listen(address, port))
        return true;
    *error = QStringLiteral("raw TCP port %1: %2").arg(port).arg(server->errorString());
    return false;
}

quint16 SimRawServer::port() const
{
    return server->serverPort();
}

void SimRawServer::acceptConnections()
{
    // One newConnection signal may stand for several waiting clients, hence the loop.
    while (QTcpSocket *socket = server->nextPendingConnection()) {
        meter->linkReset();
        // The socket is the session's parent, so the deleteLater() on disconnection frees both.
        auto *session = new SimSession(meter, socket);
        connect(socket, &QTcpSocket::readyRead, session,
                [socket, session]() { session->feed(socket->readAll()); });
        connect(session, &SimSession::reply, socket,
                [socket](const QByteArray &text) { socket->write(text); });
        // abort() closes at once and discards unsent output, unlike a graceful close.
        connect(session, &SimSession::dropRequested, socket, [socket]() { socket->abort(); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}
