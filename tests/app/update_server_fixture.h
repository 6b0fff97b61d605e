/*
 * Serves fixed HTTP answers on a loopback port picked by the system, so tests can point request
 * code at Url(path). The constructor connects newConnection before it listens. Serve buffers each
 * client's bytes until the blank line that ends the header. It takes the second space-separated
 * word of the request line as the path and records it in Requests. It then replies from the Answer
 * table, or with 404 for an unknown path, and closes. Only the header is awaited, so request
 * bodies are never read as part of a request.
 */
#pragma once

// A small HTTP server on 127.0.0.1 for the update check, the update wizard and the
// advertisement: fixed answers by path, every request's path recorded.

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

class TLocalHttpServer : public QObject {
public:
    struct TAnswer {
        int Status = 200;
        QByteArray Body;
    };

    TLocalHttpServer()
    {
        // One newConnection signal can stand for several waiting clients, so all pending
        // connections are drained here.
        QObject::connect(&FServer, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* client = FServer.nextPendingConnection())
                Serve(client);
        });
        // Port 0 lets the system choose a free port. A failed listen only fails the expectation,
        // and Url then carries whatever serverPort() reports.
        EXPECT_TRUE(FServer.listen(QHostAddress::LocalHost, 0));
    }

    // The address of path on this server.
    QString Url(const QString& path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(FServer.serverPort()).arg(path);
    }

    // A later Answer for the same path replaces the earlier one. Keys must match the request
    // target exactly, query string included.
    void Answer(const QString& path, const QByteArray& body, int status = 200) { FAnswers[path] = {status, body}; }

    // Paths asked for, in order.
    QStringList Requests;

private:
    void Serve(QTcpSocket* client)
    {
        // Parenting the socket to the server object ends its life with the fixture even if the
        // client never disconnects.
        client->setParent(this);
        QObject::connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
        QObject::connect(client, &QTcpSocket::readyRead, this, [this, client] {
            // TCP may split a request, so the bytes received so far are kept on the socket itself
            // under the property "request".
            client->setProperty("request", client->property("request").toByteArray() + client->readAll());
            const QByteArray request = client->property("request").toByteArray();
            if (!request.contains("\r\n\r\n"))
                return;
            // Example: "GET /ad?x=1 HTTP/1.1" splits into three words and value(1) gives
            // "/ad?x=1". A request line with no space gives an empty path.
            const QString path = QString::fromLatin1(request.left(request.indexOf("\r\n")).split(' ').value(1));
            Requests.append(path);
            const TAnswer answer = FAnswers.value(path, TAnswer{404, QByteArrayLiteral("not found")});
            // The reason phrase is a fixed placeholder. Content-Length and Connection: close tell
            // the client where the body ends.
            client->write("HTTP/1.1 " + QByteArray::number(answer.Status) + " X\r\nContent-Length: "
                          + QByteArray::number(answer.Body.size()) + "\r\nConnection: close\r\n\r\n" + answer.Body);
            client->disconnectFromHost();
        });
    }

    QTcpServer FServer;
    QHash<QString, TAnswer> FAnswers;
};
