/*
 * Implements the TCP terminal window: a server half that listens on a chosen local address and
 * port, and a client half that connects to a host, each with its own read-only log and send line.
 * Incoming bytes are decoded from the system code page into the log. Outgoing text goes through
 * Outgoing, which encodes it and may add CR LF. Connected server clients are the QTcpSocket
 * children of TcpServer, which is how counting, sending to all and stopping all find them.
 * Addresses, ports and the CR LF tick are read from the settings store on create and written back
 * on close. Creation also starts an update check and, two seconds later, the advertisement.
 */
#include "frmTcpTerminalU.h"

#include "Codepage.h"
#include "Keyboard.h"
#include "TMessageWindow.h"
#include "UpdateCheck.h"
#include "UpdateWizard.h"
#include "WebImage.h"
#include "WebUpdate.h"
#include "XwFormSR.h"
#include "XwTools.h"
#include "XwUDPS.h"
#include "frm_reklamaU.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// The advertisement comes a moment after the window, as in the main program.
constexpr int AdvertDelayMs = 2000;

// A label that runs the update wizard when clicked.
class TClickLabel : public QLabel {
public:
    using QLabel::QLabel;
    // Empty by default, so a click does nothing until a handler is set.
    std::function<void()> OnClick;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        QLabel::mouseReleaseEvent(event);
        // The base handler runs first, and only a left-button release calls OnClick.
        if (event->button() == Qt::LeftButton && OnClick)
            OnClick();
    }
};

QPlainTextEdit* CreateView(QWidget* parent)
{
    auto* view = new QPlainTextEdit(parent);
    view->setReadOnly(true);
    // The view keeps at most 5000 lines and drops the oldest ones as new ones come.
    view->setMaximumBlockCount(5000);
    return view;
}

void Show(QPlainTextEdit* view, const QString& text)
{
    view->appendPlainText(text);
}
} // namespace

TfrmTcpTerminal::TfrmTcpTerminal(QWidget* parent) : TForm(parent)
{
    setObjectName(QStringLiteral("frmTcpTerminal"));
    BeginLayout();
    OnCreate = [this](TObject* Sender) { FormCreate(Sender); };
    OnClose = [this](TObject* Sender, TCloseAction& Action) { FormClose(Sender, Action); };
    FMessageWindow = new TMessageWindow(this);
    // FMessageWindow's handle is handed to the update check in FormCreate, and its messages come
    // to WndProc.
    FMessageWindow->WndProc = [this](TMessage& Message) { WndProc(Message); };
    XwFormSR1 = new TXwFormSR(this);
    XwFormSR1->SetName(QStringLiteral("XwFormSR1"));
    XwUDPS1 = new TXwUDPS(this);
    XwUDPS1->SetName(QStringLiteral("XwUDPS1"));
    // TcpServer must exist before CreateLayout, because building the server part calls
    // ShowClientCount, which searches the server's children.
    TcpServer = new QTcpServer(this);
    TcpClient = new QTcpSocket(this);
    WebUpdate1 = new TWebUpdate(this);
    // Any application restart the updater asks for is allowed.
    WebUpdate1->OnAppRestart = [](TObject*, bool& Allow) { Allow = true; };
    WebUpdateWizard1 = new TWebUpdateWizard(this);
    WebUpdateWizard1->WebUpdate = WebUpdate1;
    CreateLayout();
    connect(TcpServer, &QTcpServer::newConnection, this, &TfrmTcpTerminal::ServerNewConnection);
    connect(TcpClient, &QTcpSocket::stateChanged, this, &TfrmTcpTerminal::ClientStateChanged);
    connect(TcpClient, &QTcpSocket::readyRead, this,
            [this] { Show(memoClient, FromSystemCodePage(TcpClient->readAll())); });
    connect(TcpClient, &QTcpSocket::errorOccurred, this,
            [this] { Show(memoClient, QStringLiteral("Error: ") + TcpClient->errorString()); });
    EndLayout();
}

TfrmTcpTerminal::~TfrmTcpTerminal()
{
    RaiseDestroy();
}

void TfrmTcpTerminal::CreateLayout()
{
    setWindowTitle(QStringLiteral("XwTerminalTCP ") + GetVersionText());
    resize(760, 480);
    auto* parts = new QHBoxLayout;
    parts->addWidget(CreateServerPart(), 1);
    parts->addWidget(CreateClientPart(), 1);
    cbxCRLF = new QCheckBox(QStringLiteral("Send CR LF after the text"), this);
    auto* update = new TClickLabel(QStringLiteral("wait for update check ..."), this);
    update->OnClick = [this] { WebUpdateWizard1->Execute(true); };
    update->setCursor(Qt::PointingHandCursor);
    lbUpdate = update;
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(cbxCRLF);
    bottom->addStretch(1);
    bottom->addWidget(lbUpdate);
    auto* column = new QVBoxLayout(this);
    column->addLayout(parts, 1);
    column->addLayout(bottom);
}

QWidget* TfrmTcpTerminal::CreateServerPart()
{
    auto* group = new QGroupBox(QStringLiteral(" TCP Server "), this);
    cbServerIP = new QComboBox(group);
    cbServerIP->setEditable(true);
    edServerPort = new QLineEdit(group);
    btnListen = new QPushButton(QStringLiteral("Listen"), group);
    lbClients = new QLabel(group);
    memoServer = CreateView(group);
    edServerSend = new QLineEdit(group);
    btnServerSend = new QPushButton(QStringLiteral("Send"), group);
    auto* grid = new QGridLayout(group);
    grid->addWidget(new QLabel(QStringLiteral("Local IP"), group), 0, 0);
    grid->addWidget(cbServerIP, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Port"), group), 0, 2);
    grid->addWidget(edServerPort, 0, 3);
    grid->addWidget(btnListen, 1, 0, 1, 2);
    grid->addWidget(lbClients, 1, 2, 1, 2);
    grid->addWidget(memoServer, 2, 0, 1, 4);
    grid->addWidget(edServerSend, 3, 0, 1, 3);
    grid->addWidget(btnServerSend, 3, 3);
    connect(btnListen, &QPushButton::clicked, this, &TfrmTcpTerminal::btnListenClick);
    connect(btnServerSend, &QPushButton::clicked, this, &TfrmTcpTerminal::btnServerSendClick);
    connect(edServerSend, &QLineEdit::returnPressed, this, &TfrmTcpTerminal::btnServerSendClick);
    ShowClientCount();
    return group;
}

QWidget* TfrmTcpTerminal::CreateClientPart()
{
    auto* group = new QGroupBox(QStringLiteral(" TCP Client "), this);
    edHost = new QLineEdit(group);
    edClientPort = new QLineEdit(group);
    btnConnect = new QPushButton(QStringLiteral("Connect"), group);
    memoClient = CreateView(group);
    edClientSend = new QLineEdit(group);
    btnClientSend = new QPushButton(QStringLiteral("Send"), group);
    auto* grid = new QGridLayout(group);
    grid->addWidget(new QLabel(QStringLiteral("Host"), group), 0, 0);
    grid->addWidget(edHost, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Port"), group), 0, 2);
    grid->addWidget(edClientPort, 0, 3);
    grid->addWidget(btnConnect, 1, 0, 1, 2);
    grid->addWidget(memoClient, 2, 0, 1, 4);
    grid->addWidget(edClientSend, 3, 0, 1, 3);
    grid->addWidget(btnClientSend, 3, 3);
    connect(btnConnect, &QPushButton::clicked, this, &TfrmTcpTerminal::btnConnectClick);
    connect(btnClientSend, &QPushButton::clicked, this, &TfrmTcpTerminal::btnClientSendClick);
    connect(edClientSend, &QLineEdit::returnPressed, this, &TfrmTcpTerminal::btnClientSendClick);
    return group;
}

void TfrmTcpTerminal::FormCreate(TObject*)
{
    QStringList addresses = XwUDPS1->pcIPs();
    addresses.prepend(QStringLiteral("127.0.0.1"));
    addresses.prepend(QStringLiteral("0.0.0.0"));
    cbServerIP->addItems(addresses);
    // The saved text is set as edit text, so it shows even when it is not in the list.
    cbServerIP->setEditText(XwFormSR1->ReadRegINI(QStringLiteral("server_ip"), QStringLiteral("0.0.0.0")));
    edServerPort->setText(XwFormSR1->ReadRegINI(QStringLiteral("server_port"), QStringLiteral("3333")));
    edHost->setText(XwFormSR1->ReadRegINI(QStringLiteral("client_host"), QStringLiteral("192.168.4.1")));
    edClientPort->setText(XwFormSR1->ReadRegINI(QStringLiteral("client_port"), QStringLiteral("333")));
    cbxCRLF->setChecked(XwFormSR1->ReadRegINI(QStringLiteral("send_crlf"), true));
    WebUpdate1->URL = XwFormSR1->ReadRegINI(QStringLiteral("update_url"), QString()).trimmed();
    WebUpdate1->LogFileName = XwFormSR1->ReadRegINI(
        QStringLiteral("update_log_file"),
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/update.log"));
    // The result is expected back through FMessageWindow's handle and is handled in WndProc.
    StartUpdateCheckThread(WebUpdate1->URL, WebUpdate1->LogFileName, FMessageWindow->Handle());
    // A single-shot timer tied to this window starts the advertisement after AdvertDelayMs, which
    // is 2 seconds, so it does not fire once the window is gone.
    QTimer::singleShot(AdvertDelayMs, this, &TfrmTcpTerminal::StartAdvertisement);
}

void TfrmTcpTerminal::FormClose(TObject*, TCloseAction&)
{
    XwFormSR1->SaveRegINI(QStringLiteral("server_ip"), cbServerIP->currentText());
    XwFormSR1->SaveRegINI(QStringLiteral("server_port"), edServerPort->text());
    XwFormSR1->SaveRegINI(QStringLiteral("client_host"), edHost->text());
    XwFormSR1->SaveRegINI(QStringLiteral("client_port"), edClientPort->text());
    XwFormSR1->SaveRegINI(QStringLiteral("send_crlf"), cbxCRLF->isChecked());
    // Settings are saved first. Then the client is dropped at once and the server stops taking new
    // connections.
    TcpClient->abort();
    TcpServer->close();
}

void TfrmTcpTerminal::WndProc(TMessage& Message)
{
    if (Message.Msg != WM_UPDATE_CHECKED)
        return;
    // Obj is taken as a TUpdateCheckResult, and an empty pointer is ignored.
    const auto result = std::static_pointer_cast<TUpdateCheckResult>(Message.Obj);
    if (!result)
        return;
    if (result->UpdateAvailable) {
        lbUpdate->setText(QStringLiteral("<b style=\"color:#ff0044\">Click &amp; get update: ver.%1</b>")
                              .arg(result->NewVersionText.toHtmlEscaped()));
        return;
    }
    QString text = QStringLiteral("It's current ver. of XwTerminalTCP ") + GetVersionText();
    if (result->NewVersionText.isEmpty())
        text += QStringLiteral(" (web check error)");
    lbUpdate->setText(text.toHtmlEscaped());
}

void TfrmTcpTerminal::StartAdvertisement()
{
    // There is no advertisement when frm_reklama does not exist, Shift is held or its image is
    // already loading. An empty URL also skips it.
    if (!frm_reklama || IsShiftDown() || frm_reklama->WebImage1->Busy())
        return;
    const QString url = AdvertisementUrl(XwFormSR1);
    if (!url.isEmpty())
        frm_reklama->WebImage1->LoadFromURL(url);
}

QByteArray TfrmTcpTerminal::Outgoing(const QString& text) const
{
    QByteArray data = ToSystemCodePage(text);
    // Example: "AT" with the tick set gives the four bytes A, T, CR and LF; without the tick it
    // gives two bytes.
    if (cbxCRLF->isChecked())
        data += "\r\n";
    return data;
}

void TfrmTcpTerminal::btnListenClick()
{
    if (TcpServer->isListening()) {
        TcpServer->close();
        for (QTcpSocket* client : TcpServer->findChildren<QTcpSocket*>())
            client->abort();
        btnListen->setText(QStringLiteral("Listen"));
        Show(memoServer, QStringLiteral("Server stopped"));
        return;
    }
    const QHostAddress address(cbServerIP->currentText().trimmed());
    bool ok = false;
    const quint16 port = edServerPort->text().trimmed().toUShort(&ok);
    // A blank or unparsable address gives a null QHostAddress. toUShort fails for text outside 0
    // to 65535, such as 70000.
    if (address.isNull() || !ok) {
        Show(memoServer, QStringLiteral("Error: enter a local IP address and a port"));
        return;
    }
    if (!TcpServer->listen(address, port)) {
        Show(memoServer, QStringLiteral("Error: ") + TcpServer->errorString());
        return;
    }
    btnListen->setText(QStringLiteral("Stop"));
    // serverPort is shown rather than the typed port, since a typed 0 lets the system choose one.
    Show(memoServer, QStringLiteral("Listening on %1:%2").arg(address.toString()).arg(TcpServer->serverPort()));
}

void TfrmTcpTerminal::ServerNewConnection()
{
    // The loop takes every pending connection, since one signal can stand for several.
    while (QTcpSocket* client = TcpServer->nextPendingConnection()) {
        const QString peer = QStringLiteral("%1:%2").arg(client->peerAddress().toString()).arg(client->peerPort());
        Show(memoServer, QStringLiteral("Client connected: ") + peer);
        connect(client, &QTcpSocket::readyRead, this, [this, client, peer] {
            Show(memoServer, QStringLiteral("[%1] ").arg(peer) + FromSystemCodePage(client->readAll()));
        });
        connect(client, &QTcpSocket::disconnected, this, [this, client, peer] {
            Show(memoServer, QStringLiteral("Client disconnected: ") + peer);
            // The socket is unparented at once so that ShowClientCount below already leaves it
            // out. deleteLater waits because this runs inside the socket's own signal.
            client->setParent(nullptr); // counted no more
            client->deleteLater();
            ShowClientCount();
        });
    }
    ShowClientCount();
}

void TfrmTcpTerminal::ShowClientCount()
{
    const auto clients = TcpServer->findChildren<QTcpSocket*>();
    // Counts the QTcpSocket children of TcpServer, which are the accepted clients not yet
    // disconnected; the count is 0 before any listen.
    lbClients->setText(QStringLiteral("Clients: %1").arg(clients.size()));
}

void TfrmTcpTerminal::btnServerSendClick()
{
    const auto clients = TcpServer->findChildren<QTcpSocket*>();
    if (clients.isEmpty()) {
        Show(memoServer, QStringLiteral("Error: no client connected"));
        return;
    }
    const QByteArray data = Outgoing(edServerSend->text());
    for (QTcpSocket* client : clients)
        client->write(data);
    Show(memoServer, QStringLiteral("> ") + edServerSend->text());
}

void TfrmTcpTerminal::btnConnectClick()
{
    // In any state other than unconnected, such as lookup, connecting or connected, this button
    // disconnects.
    if (TcpClient->state() != QAbstractSocket::UnconnectedState) {
        TcpClient->disconnectFromHost();
        return;
    }
    bool ok = false;
    const quint16 port = edClientPort->text().trimmed().toUShort(&ok);
    // The port text must parse as 0 to 65535, and the host must not be blank.
    if (edHost->text().trimmed().isEmpty() || !ok) {
        Show(memoClient, QStringLiteral("Error: enter a host and a port"));
        return;
    }
    TcpClient->connectToHost(edHost->text().trimmed(), port);
}

void TfrmTcpTerminal::ClientStateChanged()
{
    switch (TcpClient->state()) {
    case QAbstractSocket::ConnectedState:
        btnConnect->setText(QStringLiteral("Disconnect"));
        Show(memoClient, QStringLiteral("Connected to %1:%2").arg(TcpClient->peerName()).arg(TcpClient->peerPort()));
        break;
    case QAbstractSocket::UnconnectedState:
        btnConnect->setText(QStringLiteral("Connect"));
        Show(memoClient, QStringLiteral("Disconnected"));
        break;
    // The lookup, connecting and closing states also show Disconnect, matching btnConnectClick,
    // which disconnects in any state other than unconnected.
    default:
        btnConnect->setText(QStringLiteral("Disconnect"));
        break;
    }
}

void TfrmTcpTerminal::btnClientSendClick()
{
    // Sending is refused unless the socket is fully connected, so nothing is written while
    // connecting.
    if (TcpClient->state() != QAbstractSocket::ConnectedState) {
        Show(memoClient, QStringLiteral("Error: not connected"));
        return;
    }
    TcpClient->write(Outgoing(edClientSend->text()));
    Show(memoClient, QStringLiteral("> ") + edClientSend->text());
}
