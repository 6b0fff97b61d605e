#pragma once

// A small HTTP server on 127.0.0.1 for the update check, the update wizard and the
// advertisement: answers by path, every request's path recorded. Besides whole answers
// it plays the servers that misbehave: silent, trickling, unsized and oversized ones.

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QPointer>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <gtest/gtest.h>

#include <optional>

class TLocalHttpServer : public QObject {
public:
    enum class TPace {
        Whole,    // headers and body at once
        Silent,   // takes the request and never answers
        Trickle,  // headers at once, then the body a chunk every TrickleMs
        Unsized,  // no Content-Length: the body ends when the server closes
    };

    struct TAnswer {
        int Status = 200;
        QByteArray Body;
        TPace Pace = TPace::Whole;
        int TrickleMs = 0;
        qsizetype TrickleChunk = 1;
        // Sent as Content-Length in place of the body's size.
        std::optional<qint64> DeclaredLength;
    };

    TLocalHttpServer()
    {
        QObject::connect(&FServer, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* client = FServer.nextPendingConnection())
                Serve(client);
        });
        EXPECT_TRUE(FServer.listen(QHostAddress::LocalHost, 0));
    }

    // The address of path on this server.
    QString Url(const QString& path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(FServer.serverPort()).arg(path);
    }

    void Answer(const QString& path, const QByteArray& body, int status = 200) { FAnswers[path] = {status, body}; }
    void Answer(const QString& path, const TAnswer& answer) { FAnswers[path] = answer; }

    // Paths asked for, in order.
    QStringList Requests;
    // Paths whose client went away before the whole answer was sent.
    QStringList Dropped;

private:
    void Serve(QTcpSocket* client)
    {
        client->setParent(this);
        QObject::connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
        QObject::connect(client, &QTcpSocket::readyRead, this, [this, client] {
            client->setProperty("request", client->property("request").toByteArray() + client->readAll());
            const QByteArray request = client->property("request").toByteArray();
            if (!request.contains("\r\n\r\n") || client->property("path").isValid())
                return;
            const QString path = QString::fromLatin1(request.left(request.indexOf("\r\n")).split(' ').value(1));
            client->setProperty("path", path);
            Requests.append(path);
            Reply(client, path, FAnswers.value(path, TAnswer{404, QByteArrayLiteral("not found")}));
        });
    }

    void Reply(QTcpSocket* client, const QString& path, const TAnswer& answer)
    {
        if (answer.Pace == TPace::Silent)
            return;
        QByteArray head = "HTTP/1.1 " + QByteArray::number(answer.Status) + " X\r\n";
        if (answer.Pace != TPace::Unsized)
            head += "Content-Length: " + QByteArray::number(answer.DeclaredLength.value_or(answer.Body.size())) + "\r\n";
        client->write(head + "Connection: close\r\n\r\n");
        if (answer.Pace != TPace::Trickle) {
            client->write(answer.Body);
            client->disconnectFromHost();
            return;
        }
        auto* timer = new QTimer(client);
        QObject::connect(timer, &QTimer::timeout, client, [this, client, timer, path, answer, sent = qsizetype(0)]() mutable {
            if (client->state() != QAbstractSocket::ConnectedState) {
                timer->stop();
                Dropped.append(path);
                return;
            }
            client->write(answer.Body.mid(sent, answer.TrickleChunk));
            sent += answer.TrickleChunk;
            if (sent >= answer.Body.size() && !answer.DeclaredLength) {
                timer->stop();
                client->disconnectFromHost();
            }
        });
        QObject::connect(client, &QTcpSocket::disconnected, this, [this, timer, path] {
            if (timer->isActive()) {
                timer->stop();
                Dropped.append(path);
            }
        });
        timer->start(answer.TrickleMs);
    }

    QTcpServer FServer;
    QHash<QString, TAnswer> FAnswers;
};
