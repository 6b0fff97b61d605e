#pragma once

#include "TForm.h"

#include <QStringDecoder>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTcpServer;
class QTcpSocket;
class QTimer;
class TMessageWindow;
class TWebUpdate;
class TWebUpdateWizard;
class TXwFormSR;
class TXwUDPS;
struct TMessage;

// Received bytes of one TCP connection cut into lines. CR LF, CR and LF each end exactly
// one line, also when the two bytes of a CR LF come in separate reads. Bytes without a line
// end wait; after a short quiet time they are handed over as the start of a line that may
// go on. A line never grows beyond MaxLineBytes: a longer one goes on as the next line.
class TLineReceiver : public QObject {
public:
    static constexpr qsizetype MaxLineBytes = 1024;
    static constexpr int QuietMs = 200;

    explicit TLineReceiver(QObject* parent = nullptr);

    void Feed(const QByteArray& bytes);
    // Hands over what waits at once, as a finished line (the connection has ended).
    void Flush();

    // raw: the bytes as received, with the line end when complete; complete false: more
    // of this line may follow.
    std::function<void(const QByteArray& raw, bool complete)> OnLine;

private:
    void Hand(const QByteArray& raw, bool complete);
    void QuietTimeout();

    QByteArray FPending;
    // The last line ended with a CR: an LF that comes next belongs to it.
    bool FAfterCR = false;
    QTimer* FQuiet;
};

// What the window keeps of one connection: its lines and where its unfinished line stands
// in the view. Freed with its socket.
class TTcpPeer : public QObject {
public:
    TTcpPeer(QTcpSocket* socket, QPlainTextEdit* view, QString prefix, int id);

    QTcpSocket* Socket;
    QPlainTextEdit* View;
    QString Prefix;
    // Marks the view's block that holds this connection's unfinished line.
    int Id;
    TLineReceiver Receiver;
    // UTF-8 characters split between two reads come out whole.
    QStringDecoder Utf8{QStringDecoder::Utf8};
};

// XwTerminalTCP's window: a TCP server part (listen on a local address and port, show
// what the clients send, send to every client) and a TCP client part (connect to a host
// and port, show and send). Received bytes are shown a line at a time, as text (UTF-8 or
// the program's code page, control bytes as "(n)") or as hex.
class TfrmTcpTerminal : public TForm {
    Q_OBJECT
public:
    explicit TfrmTcpTerminal(QWidget* parent = nullptr);
    ~TfrmTcpTerminal() override;

    // Server part.
    void btnListenClick();
    void btnServerSendClick();
    // Client part.
    void btnConnectClick();
    void btnClientSendClick();

    TXwFormSR* XwFormSR1 = nullptr;
    TXwUDPS* XwUDPS1 = nullptr;
    QTcpServer* TcpServer = nullptr;
    QTcpSocket* TcpClient = nullptr;

    QComboBox* cbServerIP = nullptr;
    QLineEdit* edServerPort = nullptr;
    QPushButton* btnListen = nullptr;
    QLabel* lbClients = nullptr;
    QPlainTextEdit* memoServer = nullptr;
    QLineEdit* edServerSend = nullptr;
    QPushButton* btnServerSend = nullptr;

    QLineEdit* edHost = nullptr;
    QLineEdit* edClientPort = nullptr;
    QPushButton* btnConnect = nullptr;
    QPlainTextEdit* memoClient = nullptr;
    QLineEdit* edClientSend = nullptr;
    QPushButton* btnClientSend = nullptr;

    QCheckBox* cbxCRLF = nullptr;
    QCheckBox* cbxUtf8 = nullptr;
    QCheckBox* cbxHex = nullptr;
    QLabel* lbUpdate = nullptr;
    // Starts the advertisement a moment after the window.
    QTimer* tmAdvert = nullptr;
    TWebUpdate* WebUpdate1 = nullptr;
    TWebUpdateWizard* WebUpdateWizard1 = nullptr;

private:
    void CreateLayout();
    QWidget* CreateServerPart();
    QWidget* CreateClientPart();
    void FormCreate(TObject* Sender);
    void FormClose(TObject* Sender, TCloseAction& Action);
    void WndProc(TMessage& Message);
    void ServerNewConnection();
    void ShowClientCount();
    void ClientStateChanged();
    TTcpPeer* AddPeer(QTcpSocket* socket, QPlainTextEdit* view, const QString& prefix);
    void ShowReceived(TTcpPeer* peer, QByteArray raw, bool complete);
    QByteArray Outgoing(const QString& text) const;

    TMessageWindow* FMessageWindow = nullptr;
    TTcpPeer* FClientPeer = nullptr;
    int FNextPeerId = 1;
};
