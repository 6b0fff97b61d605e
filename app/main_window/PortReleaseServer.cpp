#include "PortReleaseServer.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>

#include <optional>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// A request is one short line; a peer that sends more without a line end is dropped.
constexpr qint64 MaxLineLength = 64;
constexpr int ProbeTimeoutMs = 300;
// How often a waiting instance looks whether the one that answers has ended.
constexpr int TakeOverRetryMs = 500;

// The process that answers on name, 0 when it cannot be told, or nothing when nobody answers.
std::optional<pid_t> AnsweringInstance(const QString& name)
{
    QLocalSocket probe;
    probe.connectToServer(name);
    if (!probe.waitForConnected(ProbeTimeoutMs))
        return std::nullopt;
    ucred peer{};
    socklen_t size = sizeof(peer);
    const bool known = ::getsockopt(int(probe.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0;
    probe.abort();
    return known ? peer.pid : 0;
}
} // namespace

TPortReleaseServer::TPortReleaseServer(TMessageTarget target, QObject* parent)
    : QObject(parent), FTarget(std::move(target)), FServer(new QLocalServer(this)), FRetry(new QTimer(this))
{
    FServer->setSocketOptions(QLocalServer::UserAccessOption);
    connect(FServer, &QLocalServer::newConnection, this, &TPortReleaseServer::AcceptConnections);
    FRetry->setInterval(TakeOverRetryMs);
    connect(FRetry, &QTimer::timeout, this, [this] {
        if (!AnsweringInstance(FName) && ListenNow())
            FRetry->stop();
    });
}

TPortReleaseServer::~TPortReleaseServer() = default;

QString TPortReleaseServer::DefaultName()
{
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)
        + QStringLiteral("/OrvikEspTerminal-%1").arg(getuid());
}

bool TPortReleaseServer::Listen(const QString& name)
{
    FName = name;
    FError.clear();
    FRetry->stop();
    if (const std::optional<pid_t> other = AnsweringInstance(name)) {
        FError = QStringLiteral("another instance of the program (process %1) already answers window message 2025 "
                                "on %2; this instance takes over when that one ends")
                     .arg(*other)
                     .arg(name);
        FRetry->start();
        return false;
    }
    return ListenNow();
}

bool TPortReleaseServer::ListenNow()
{
    // Nobody answers: whatever lies there is left over from an instance that ended.
    QLocalServer::removeServer(FName);
    if (!FServer->listen(FName)) {
        FError = QStringLiteral("cannot listen for window message 2025 on %1: %2").arg(FName, FServer->errorString());
        return false;
    }
    FError.clear();
    return true;
}

void TPortReleaseServer::Close()
{
    FRetry->stop();
    FServer->close();
}

bool TPortReleaseServer::IsListening() const
{
    return FServer->isListening();
}

void TPortReleaseServer::AcceptConnections()
{
    while (QLocalSocket* socket = FServer->nextPendingConnection()) {
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { ReadLines(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        ReadLines(socket);
    }
}

void TPortReleaseServer::ReadLines(QLocalSocket* socket)
{
    while (socket->canReadLine()) {
        const QByteArray line = socket->readLine(MaxLineLength + 1);
        if (!line.endsWith('\n')) {
            socket->abort();
            return;
        }
        // Written out at once: a client that has already shut down its sending side
        // makes the socket close as soon as its end is read, dropping anything still queued.
        socket->write(DeliverLine(line) ? "ok\n" : "error\n");
        socket->flush();
    }
    if (socket->bytesAvailable() > MaxLineLength)
        socket->abort();
}

bool TPortReleaseServer::DeliverLine(const QByteArray& line)
{
    const QList<QByteArray> fields = line.simplified().split(' ');
    if (fields.size() != 3)
        return false;
    bool okMsg = false, okW = false, okL = false;
    const uint msg = fields[0].toUInt(&okMsg);
    const qulonglong wParam = fields[1].toULongLong(&okW);
    const qlonglong lParam = fields[2].toLongLong(&okL);
    if (!okMsg || !okW || !okL || msg != WM_PORT_RELEASE)
        return false;
    PostMessage(FTarget, msg, static_cast<quintptr>(wParam), static_cast<qintptr>(lParam));
    return true;
}
