#pragma once
#include <QTcpServer>

// Passes every connection on 127.0.0.1:<port> to a server on another local port, byte for
// byte in both directions. The HTTP server takes a free port of its own choosing; this puts
// it behind the port the user asked for.
class Relay : public QObject
{
public:
    explicit Relay(quint16 target, QObject *parent = nullptr);
    bool Listen(quint16 port); // 0: any free port
    quint16 Port() const { return server.serverPort(); }
    QString Error() const { return server.errorString(); }

private:
    void Accept();

    QTcpServer server;
    quint16 target;
};
