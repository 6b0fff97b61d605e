/*
 * A TCP test terminal window with a server half and a client half. Bytes from each connection go
 * through that connection's TLineReceiver, which splits them into lines ended by LF, CR, CR LF or
 * a length cap, and hands out a partial line after a quiet time. ShowReceived writes each piece
 * into the view and continues an unfinished line in the same text block while the block is tagged
 * with the peer's id. Sent text is encoded as UTF-8 or in the system code page, with an optional
 * CR LF. Settings are read in FormCreate and saved in FormClose, and an update check reports back
 * through the message window.
 */
#include "frmTcpTerminalU.h"

#include "AtText.h"
#include "Codepage.h"
#include "TMessageWindow.h"
#include "UpdateCheck.h"
#include "UpdateWizard.h"
#include "WebUpdate.h"
#include "WindowLook.h"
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
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// The advertisement comes a moment after the window, as in the main program.
constexpr int AdvertDelayMs = 2000;
// Block state of a view line that is finished.
constexpr int FinishedLine = -1;

// A label that runs the update wizard when clicked.
class TClickLabel : public QLabel {
public:
    using QLabel::QLabel;
    // Called only for a left-button release, after the label's own handling.
    std::function<void()> OnClick;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        QLabel::mouseReleaseEvent(event);
        if (event->button() == Qt::LeftButton && OnClick)
            OnClick();
    }
};

QPlainTextEdit* CreateView(QWidget* parent)
{
    auto* view = new QPlainTextEdit(parent);
    view->setReadOnly(true);
    // Past 5000 lines the oldest are dropped from the top.
    view->setMaximumBlockCount(5000);
    return view;
}

void Show(QPlainTextEdit* view, const QString& text)
{
    view->appendPlainText(text);
}

// The sent line stays selected, so the next one is typed over it or sent again with Enter.
void SelectForNextLine(QLineEdit* edit)
{
    edit->selectAll();
    edit->setFocus();
}

// What a socket still holds as its connection ends; nothing once it is closed, which an
// abort does, dropping what it held.
QByteArray RestOf(QTcpSocket* socket)
{
    return socket->isReadable() ? socket->readAll() : QByteArray();
}

QByteArray WithoutLineEnd(QByteArray line)
{
    // Strips one "\n", "\r\n" or "\r", so "OK\r\n" gives "OK".
    if (line.endsWith('\n'))
        line.chop(1);
    if (line.endsWith('\r'))
        line.chop(1);
    return line;
}
} // namespace

// ---- TLineReceiver ----

TLineReceiver::TLineReceiver(QObject* parent) : QObject(parent), FQuiet(new QTimer(this))
{
    // Each Feed that leaves bytes pending restarts the timer, so it fires only after the peer has
    // paused.
    FQuiet->setSingleShot(true);
    FQuiet->setInterval(QuietMs);
    connect(FQuiet, &QTimer::timeout, this, &TLineReceiver::QuietTimeout);
}

void TLineReceiver::Feed(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return;
    FPending += bytes;
    // The flag is set only by QuietTimeout; any fed chunk clears it, whether or not it starts with
    // LF.
    if (FAfterCR && FPending.startsWith('\n'))
        FPending.remove(0, 1); // the second half of a CR LF whose CR has ended the line already
    FAfterCR = false;
    qsizetype start = 0;
    // "AB\r\nC" hands "AB\r\n" as complete and keeps "C" pending; "AB\r" stops at the CR and keeps
    // all three bytes pending until the next chunk or the quiet time.
    for (qsizetype i = 0; i < FPending.size(); ++i) {
        const char c = FPending.at(i);
        qsizetype end = -1;
        if (c == '\n') {
            end = i + 1;
        } else if (c == '\r') {
            if (i + 1 == FPending.size())
                break; // whether an LF follows is told by the next read or the quiet time
            end = FPending.at(i + 1) == '\n' ? i + 2 : i + 1;
        } else if (i + 1 - start >= MaxLineBytes) {
            end = i + 1;
        }
        if (end < 0)
            continue;
        Hand(FPending.mid(start, end - start), true);
        start = end;
        // The loop's increment then resumes at the first byte after the piece just handed.
        i = end - 1;
    }
    FPending.remove(0, start);
    if (FPending.isEmpty())
        FQuiet->stop();
    else
        FQuiet->start();
}

void TLineReceiver::QuietTimeout()
{
    if (FPending.isEmpty())
        return;
    // A pause is a line end only when the text stops at a CR; otherwise the piece is partial and
    // is continued by what comes next.
    const bool endsWithCR = FPending.endsWith('\r');
    Hand(std::exchange(FPending, {}), endsWithCR);
    // An LF arriving after this is dropped by Feed instead of showing an empty line.
    FAfterCR = endsWithCR;
}

void TLineReceiver::Flush()
{
    FQuiet->stop();
    // At connection end whatever is pending counts as a finished line.
    if (!FPending.isEmpty())
        Hand(std::exchange(FPending, {}), true);
}

void TLineReceiver::Hand(const QByteArray& raw, bool complete)
{
    if (OnLine)
        OnLine(raw, complete);
}

// ---- TTcpPeer ----

TTcpPeer::TTcpPeer(QTcpSocket* socket, QPlainTextEdit* view, QString prefix, int id)
    : QObject(socket), Socket(socket), View(view), Prefix(std::move(prefix)), Id(id)
{
}

// ---- TfrmTcpTerminal ----

TfrmTcpTerminal::TfrmTcpTerminal(QWidget* parent) : TForm(parent)
{
    setObjectName(QStringLiteral("frmTcpTerminal"));
    BeginLayout();
    OnCreate = [this](TObject* Sender) { FormCreate(Sender); };
    OnClose = [this](TObject* Sender, TCloseAction& Action) { FormClose(Sender, Action); };
    FMessageWindow = new TMessageWindow(this);
    FMessageWindow->WndProc = [this](TMessage& Message) { WndProc(Message); };
    XwFormSR1 = new TXwFormSR(this);
    XwFormSR1->SetName(QStringLiteral("XwFormSR1"));
    XwUDPS1 = new TXwUDPS(this);
    XwUDPS1->SetName(QStringLiteral("XwUDPS1"));
    TcpServer = new QTcpServer(this);
    TcpClient = new QTcpSocket(this);
    WebUpdate1 = new TWebUpdate(this);
    // Updates are always allowed to restart the program.
    WebUpdate1->OnAppRestart = [](TObject*, bool& Allow) { Allow = true; };
    WebUpdateWizard1 = new TWebUpdateWizard(this);
    WebUpdateWizard1->WebUpdate = WebUpdate1;
    tmAdvert = new QTimer(this);
    tmAdvert->setSingleShot(true);
    tmAdvert->setInterval(AdvertDelayMs);
    // The timer is started by FormCreate, so the advertisement follows the window by
    // AdvertDelayMs.
    connect(tmAdvert, &QTimer::timeout, this, [this] { StartAdvertisementDownload(XwFormSR1); });
    CreateLayout();
    connect(TcpServer, &QTcpServer::newConnection, this, &TfrmTcpTerminal::ServerNewConnection);
    connect(TcpClient, &QTcpSocket::stateChanged, this, &TfrmTcpTerminal::ClientStateChanged);
    // Reads are fed only while a peer exists; ClientStateChanged creates it on connection and
    // deletes it on disconnection.
    connect(TcpClient, &QTcpSocket::readyRead, this, [this] {
        if (FClientPeer)
            FClientPeer->Receiver.Feed(TcpClient->readAll());
    });
    connect(TcpClient, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        // A peer that ends the connection in order is no error: the disconnection shows it.
        if (error != QAbstractSocket::RemoteHostClosedError)
            Show(memoClient, QStringLiteral("Error: ") + TcpClient->errorString());
    });
    EndLayout();
}

TfrmTcpTerminal::~TfrmTcpTerminal()
{
    RaiseDestroy();
    // Sockets closed by their destruction report it; the window is gone by then.
    for (QTcpSocket* client : TcpServer->findChildren<QTcpSocket*>())
        client->disconnect(this);
    TcpClient->disconnect(this);
}

void TfrmTcpTerminal::CreateLayout()
{
    setWindowTitle(QStringLiteral("XwTerminalTCP ") + GetVersionText());
    // The window starts about 110 average characters wide and 30 lines high in the current font.
    resize(fontMetrics().averageCharWidth() * 110, fontMetrics().lineSpacing() * 30);
    // The two parts always share the width equally, whatever their contents ask for, and
    // neither gets narrower than the wider one's controls need.
    const QList<QWidget*> halves{CreateServerPart(), CreateClientPart()};
    int halfWidth = 0;
    for (const QWidget* part : halves)
        halfWidth = std::max(halfWidth, part->minimumSizeHint().width());
    auto* parts = new QHBoxLayout;
    for (QWidget* part : halves) {
        // Ignored makes the layout disregard each part's size hint, so the equal stretch factors
        // alone share the width; the minimum width still holds.
        part->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        part->setMinimumWidth(halfWidth);
        parts->addWidget(part, 1);
    }
    cbxCRLF = new QCheckBox(QStringLiteral("Send CR LF after the text"), this);
    cbxUtf8 = new QCheckBox(QStringLiteral("UTF-8"), this);
    cbxUtf8->setToolTip(QStringLiteral("Received and sent text is UTF-8; otherwise Windows-1250"));
    cbxHex = new QCheckBox(QStringLiteral("HEX"), this);
    cbxHex->setToolTip(QStringLiteral("Show the received bytes in hex"));
    auto* update = new TClickLabel(QStringLiteral("wait for update check ..."), this);
    update->OnClick = [this] { WebUpdateWizard1->Execute(true); };
    update->setCursor(Qt::PointingHandCursor);
    // On a narrow screen the version text takes a second line rather than being cut.
    update->setWordWrap(true);
    update->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lbUpdate = update;
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(cbxCRLF);
    bottom->addWidget(cbxUtf8);
    bottom->addWidget(cbxHex);
    bottom->addWidget(lbUpdate, 1);
    auto* column = new QVBoxLayout(this);
    column->addLayout(parts, 1);
    column->addLayout(bottom);
}

QWidget* TfrmTcpTerminal::CreateServerPart()
{
    auto* group = new QGroupBox(QStringLiteral(" TCP Server "), this);
    cbServerIP = new QComboBox(group);
    SetEditableAsTyped(cbServerIP);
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
    // Only the address column stretches, so the labels, port and buttons keep their natural
    // widths.
    grid->setColumnStretch(1, 1);
    KeepRoomFor(cbServerIP, WidestAddress);
    KeepRoomFor(edServerPort, WidestPort);
    connect(btnListen, &QPushButton::clicked, this, &TfrmTcpTerminal::btnListenClick);
    connect(btnServerSend, &QPushButton::clicked, this, &TfrmTcpTerminal::btnServerSendClick);
    connect(edServerSend, &QLineEdit::returnPressed, this, &TfrmTcpTerminal::btnServerSendClick);
    // TcpServer must already exist here; the constructor creates it before CreateLayout.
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
    grid->setColumnStretch(1, 1);
    KeepRoomFor(edHost, WidestAddress);
    KeepRoomFor(edClientPort, WidestPort);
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
    // The saved address is set as edit text, so it shows even when it is not in the list.
    cbServerIP->setEditText(XwFormSR1->ReadRegINI(QStringLiteral("server_ip"), QStringLiteral("0.0.0.0")));
    edServerPort->setText(XwFormSR1->ReadRegINI(QStringLiteral("server_port"), QStringLiteral("3333")));
    edHost->setText(XwFormSR1->ReadRegINI(QStringLiteral("client_host"), QStringLiteral("192.168.4.1")));
    edClientPort->setText(XwFormSR1->ReadRegINI(QStringLiteral("client_port"), QStringLiteral("333")));
    cbxCRLF->setChecked(XwFormSR1->ReadRegINI(QStringLiteral("send_crlf"), true));
    cbxUtf8->setChecked(XwFormSR1->ReadRegINI(QStringLiteral("utf8"), false));
    cbxHex->setChecked(XwFormSR1->ReadRegINI(QStringLiteral("hex_view"), false));
    // An empty URL makes WndProc show only the name and version when the check reports.
    WebUpdate1->URL = XwFormSR1->ReadRegINI(QStringLiteral("update_url"), QString()).trimmed();
    WebUpdate1->LogFileName = XwFormSR1->ReadRegINI(
        QStringLiteral("update_log_file"),
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/update.log"));
    // The result arrives as WM_UPDATE_CHECKED at the message window.
    StartUpdateCheckThread(WebUpdate1->URL, WebUpdate1->LogFileName, FMessageWindow->Handle());
    tmAdvert->start();
}

void TfrmTcpTerminal::FormClose(TObject*, TCloseAction&)
{
    XwFormSR1->SaveRegINI(QStringLiteral("server_ip"), cbServerIP->currentText());
    XwFormSR1->SaveRegINI(QStringLiteral("server_port"), edServerPort->text());
    XwFormSR1->SaveRegINI(QStringLiteral("client_host"), edHost->text());
    XwFormSR1->SaveRegINI(QStringLiteral("client_port"), edClientPort->text());
    XwFormSR1->SaveRegINI(QStringLiteral("send_crlf"), cbxCRLF->isChecked());
    XwFormSR1->SaveRegINI(QStringLiteral("utf8"), cbxUtf8->isChecked());
    XwFormSR1->SaveRegINI(QStringLiteral("hex_view"), cbxHex->isChecked());
    // The abort drops any unread bytes, and ClientStateChanged then closes the client's peer.
    TcpClient->abort();
    TcpServer->close();
}

void TfrmTcpTerminal::WndProc(TMessage& Message)
{
    if (Message.Msg != WM_UPDATE_CHECKED)
        return;
    // A message without a result object is ignored.
    const auto result = std::static_pointer_cast<TUpdateCheckResult>(Message.Obj);
    if (!result)
        return;
    if (result->UpdateAvailable) {
        // The label's text is treated as markup, so the version and the plain texts are escaped.
        lbUpdate->setText(QStringLiteral("<b style=\"color:#ff0044\">Click &amp; get update: ver.%1</b>")
                              .arg(result->NewVersionText.toHtmlEscaped()));
        return;
    }
    if (WebUpdate1->URL.isEmpty()) {
        // Nothing was asked, so nothing is claimed: only the name and the version.
        lbUpdate->setText((QStringLiteral("XwTerminalTCP ") + GetVersionText()).toHtmlEscaped());
        return;
    }
    QString text = QStringLiteral("It's current ver. of XwTerminalTCP ") + GetVersionText();
    if (!result->Error.isEmpty()) {
        text += QStringLiteral(" (web check error)");
        lbUpdate->setToolTip(QStringLiteral("Update check failed: ") + result->Error);
    }
    lbUpdate->setText(text.toHtmlEscaped());
}

QByteArray TfrmTcpTerminal::Outgoing(const QString& text) const
{
    // CR LF is appended after encoding, so "AT" with CR LF is four bytes in either encoding.
    QByteArray data = cbxUtf8->isChecked() ? text.toUtf8() : ToSystemCodePage(text);
    if (cbxCRLF->isChecked())
        data += "\r\n";
    return data;
}

TTcpPeer* TfrmTcpTerminal::AddPeer(QTcpSocket* socket, QPlainTextEdit* view, const QString& prefix)
{
    // Each connection gets its own id, which ShowReceived uses to tell its unfinished line from
    // any other's.
    auto* peer = new TTcpPeer(socket, view, prefix, FNextPeerId++);
    // The receiver is a member of the peer and the peer is a child of its socket, so this callback
    // cannot outlive the peer it captures.
    peer->Receiver.OnLine = [this, peer](const QByteArray& raw, bool complete) { ShowReceived(peer, raw, complete); };
    return peer;
}

void TfrmTcpTerminal::ShowReceived(TTcpPeer* peer, QByteArray raw, bool complete)
{
    const bool hex = cbxHex->isChecked();
    QString text;
    if (hex) {
        // Hex shows every byte, line ends included.
        text = QString::fromLatin1(raw.toHex(' ').toUpper());
    } else {
        const QByteArray line = complete ? WithoutLineEnd(raw) : raw;
        // Tabs pass through as they are; each peer has its own UTF-8 decoder.
        text = EscapeNonPrintable(cbxUtf8->isChecked() ? QString(peer->Utf8.decode(line)) : FromSystemCodePage(line),
                                  {'\t'});
    }
    QTextBlock last = peer->View->document()->lastBlock();
    if (last.userState() == peer->Id) {
        // The rest of this connection's line shown so far, while no other line came between.
        QTextCursor cursor(last);
        cursor.movePosition(QTextCursor::EndOfBlock);
        // In hex, a space separates the two pieces' bytes.
        cursor.insertText(hex && !text.isEmpty() ? QLatin1Char(' ') + text : text);
    } else {
        Show(peer->View, peer->Prefix + text);
        last = peer->View->document()->lastBlock();
    }
    // Blocks added by Show keep Qt's default state of -1, equal to FinishedLine, so status lines
    // are never continued.
    last.setUserState(complete ? FinishedLine : peer->Id);
}

void TfrmTcpTerminal::btnListenClick()
{
    if (TcpServer->isListening()) {
        TcpServer->close();
        // Each abort emits disconnected, whose handler logs and removes that client.
        for (QTcpSocket* client : TcpServer->findChildren<QTcpSocket*>())
            client->abort();
        btnListen->setText(QStringLiteral("Listen"));
        Show(memoServer, QStringLiteral("Server stopped"));
        return;
    }
    const QHostAddress address(cbServerIP->currentText().trimmed());
    bool ok = false;
    // Text that is not a number from 0 to 65535 fails; port 0 lets the system choose, and the
    // message below shows the chosen port through serverPort.
    const quint16 port = edServerPort->text().trimmed().toUShort(&ok);
    if (address.isNull() || !ok) {
        Show(memoServer, QStringLiteral("Error: enter a local IP address and a port"));
        return;
    }
    if (!TcpServer->listen(address, port)) {
        Show(memoServer, QStringLiteral("Error: ") + TcpServer->errorString());
        return;
    }
    btnListen->setText(QStringLiteral("Stop"));
    Show(memoServer, QStringLiteral("Listening on %1:%2").arg(address.toString()).arg(TcpServer->serverPort()));
}

void TfrmTcpTerminal::ServerNewConnection()
{
    // Every pending connection is taken in one call; each accepted socket is a child of the
    // server, and ShowClientCount counts those children.
    while (QTcpSocket* client = TcpServer->nextPendingConnection()) {
        const QString peerName =
            QStringLiteral("%1:%2").arg(client->peerAddress().toString()).arg(client->peerPort());
        Show(memoServer, QStringLiteral("Client connected: ") + peerName);
        TTcpPeer* peer = AddPeer(client, memoServer, QStringLiteral("[%1] ").arg(peerName));
        // The peer is the context, so this connection ends when the socket deletes the peer.
        connect(client, &QTcpSocket::readyRead, peer, [peer] { peer->Receiver.Feed(peer->Socket->readAll()); });
        connect(client, &QTcpSocket::disconnected, this, [this, client, peer, peerName] {
            // Bytes still unread are fed before the flush, so the last line is shown before the
            // disconnection notice.
            peer->Receiver.Feed(RestOf(client));
            peer->Receiver.Flush();
            Show(memoServer, QStringLiteral("Client disconnected: ") + peerName);
            client->setParent(nullptr); // counted no more
            // Deleted later, not inside the socket's own signal.
            client->deleteLater();
            ShowClientCount();
        });
    }
    ShowClientCount();
}

void TfrmTcpTerminal::ShowClientCount()
{
    const auto clients = TcpServer->findChildren<QTcpSocket*>();
    lbClients->setText(QStringLiteral("Clients: %1").arg(clients.size()));
}

void TfrmTcpTerminal::btnServerSendClick()
{
    if (edServerSend->text().isEmpty())
        return;
    const auto clients = TcpServer->findChildren<QTcpSocket*>();
    if (clients.isEmpty()) {
        Show(memoServer, QStringLiteral("Error: no client connected"));
        return;
    }
    // Every client gets the same bytes; the view shows the typed text, not the encoded bytes.
    const QByteArray data = Outgoing(edServerSend->text());
    for (QTcpSocket* client : clients)
        client->write(data);
    Show(memoServer, QStringLiteral("> ") + edServerSend->text());
    SelectForNextLine(edServerSend);
}

void TfrmTcpTerminal::btnConnectClick()
{
    switch (TcpClient->state()) {
    case QAbstractSocket::UnconnectedState:
        break;
    case QAbstractSocket::HostLookupState:
    case QAbstractSocket::ConnectingState:
        // A host that does not answer would hold the attempt for long: it ends now.
        TcpClient->abort();
        Show(memoClient, QStringLiteral("Connect cancelled"));
        return;
    default:
        // Connected and the remaining states close in order, sending what is still queued;
        // ClientStateChanged updates the button.
        TcpClient->disconnectFromHost();
        return;
    }
    bool ok = false;
    const quint16 port = edClientPort->text().trimmed().toUShort(&ok);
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
        // Drops any peer left over from an earlier connection before making the new one.
        delete FClientPeer;
        FClientPeer = AddPeer(TcpClient, memoClient, QString());
        break;
    case QAbstractSocket::UnconnectedState:
        btnConnect->setText(QStringLiteral("Connect"));
        // Only a connection that was made ends in "Disconnected"; a connect that failed
        // has shown its error and nothing else.
        if (FClientPeer) {
            FClientPeer->Receiver.Feed(RestOf(TcpClient));
            FClientPeer->Receiver.Flush();
            delete FClientPeer;
            FClientPeer = nullptr;
            Show(memoClient, QStringLiteral("Disconnected"));
        }
        break;
    default:
        // Lookup, connecting and closing all show Disconnect, which btnConnectClick treats as
        // cancel or close.
        btnConnect->setText(QStringLiteral("Disconnect"));
        break;
    }
}

void TfrmTcpTerminal::btnClientSendClick()
{
    if (edClientSend->text().isEmpty())
        return;
    if (TcpClient->state() != QAbstractSocket::ConnectedState) {
        Show(memoClient, QStringLiteral("Error: not connected"));
        return;
    }
    // Writing is allowed only in ConnectedState, the state in which the client's peer exists.
    TcpClient->write(Outgoing(edClientSend->text()));
    Show(memoClient, QStringLiteral("> ") + edClientSend->text());
    SelectForNextLine(edClientSend);
}
