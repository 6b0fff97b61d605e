#pragma once

#include "TMessageWindow.h"

#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;
class QTimer;

// Window message by which another program asks the main window to release the serial
// port (WParam 100, LParam 200) and to take it back (LParam 201).
constexpr unsigned WM_PORT_RELEASE = 2025;

// Lets other programs of the same user post WM_PORT_RELEASE to the main window: a local
// socket that takes lines "2025 <wParam> <lParam>". Only that message is accepted.
class TPortReleaseServer : public QObject {
    Q_OBJECT
public:
    explicit TPortReleaseServer(TMessageTarget target, QObject* parent = nullptr);
    ~TPortReleaseServer() override;

    // The per-user socket path: $XDG_RUNTIME_DIR/OrvikEspTerminal-<uid>.
    static QString DefaultName();

    // Starts listening. False when another live instance already answers on that name
    // (its socket is left alone, and this one takes it over once that instance has ended)
    // or the socket cannot be made; ErrorString() says which.
    bool Listen(const QString& name = DefaultName());
    // Stops listening and removes the socket, so another instance can take it over.
    void Close();
    bool IsListening() const;
    QString ServerName() const { return FName; }
    QString ErrorString() const { return FError; }

private:
    void AcceptConnections();
    void ReadLines(QLocalSocket* socket);
    bool DeliverLine(const QByteArray& line);
    bool ListenNow();

    TMessageTarget FTarget;
    QLocalServer* FServer;
    QTimer* FRetry;
    QString FName;
    QString FError;
};
