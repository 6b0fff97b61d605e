#pragma once

#include "TForm.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTcpServer;
class QTcpSocket;
class TMessageWindow;
class TWebUpdate;
class TWebUpdateWizard;
class TXwFormSR;
class TXwUDPS;
struct TMessage;

// XwTerminalTCP's window: a TCP server part (listen on a local address and port, show
// what the clients send, send to every client) and a TCP client part (connect to a host
// and port, show and send).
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
    QLabel* lbUpdate = nullptr;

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
    QByteArray Outgoing(const QString& text) const;
    void StartAdvertisement();

    TMessageWindow* FMessageWindow = nullptr;
    TWebUpdate* WebUpdate1 = nullptr;
    TWebUpdateWizard* WebUpdateWizard1 = nullptr;
};
