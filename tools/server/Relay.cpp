#include "tools/server/Relay.h"

#include <QTcpSocket>

Relay::Relay(quint16 target, QObject *parent) : QObject(parent), target(target)
{
    connect(&server, &QTcpServer::newConnection, this, &Relay::Accept);
}

bool Relay::Listen(quint16 port)
{
    return server.listen(QHostAddress::LocalHost, port);
}

void Relay::Accept()
{
    while (QTcpSocket *client = server.nextPendingConnection()) {
        // The inner socket is the client's child: both go when the client's side is done.
        auto *inner = new QTcpSocket(client);
        connect(client, &QTcpSocket::readyRead, inner, [client, inner] { inner->write(client->readAll()); });
        connect(inner, &QTcpSocket::readyRead, client, [client, inner] { client->write(inner->readAll()); });
        // A server that closes (a cut-off answer, "Connection: close") closes the client's
        // connection too, once what it sent has gone out.
        connect(inner, &QTcpSocket::disconnected, client, [client, inner] {
            client->write(inner->readAll());
            client->disconnectFromHost();
        });
        connect(inner, &QTcpSocket::errorOccurred, client, [client, inner](QAbstractSocket::SocketError error) {
            if (error != QAbstractSocket::RemoteHostClosedError && inner->state() != QAbstractSocket::ConnectedState)
                client->abort();
        });
        connect(client, &QTcpSocket::disconnected, client, [client, inner] {
            QObject::disconnect(inner, nullptr, client, nullptr);
            inner->abort();
            client->deleteLater();
        });
        // Bytes written while still connecting are sent once connected.
        inner->connectToHost(QHostAddress::LocalHost, target);
        if (client->bytesAvailable())
            inner->write(client->readAll());
    }
}
