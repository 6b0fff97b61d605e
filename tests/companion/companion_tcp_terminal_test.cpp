// XwTerminalTCP's window: the server part serves clients on 127.0.0.1, the client part
// talks to a server. What arrives is shown a line at a time, however the peer cuts it into
// pieces, as text in the program's code page or UTF-8, or as hex.
#include "Codepage.h"
#include "LogCapture.h"
#include "TestWait.h"
#include "TypeKeys.h"
#include "frmTcpTerminalU.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <gtest/gtest.h>

#include <QTextBlock>

#include <functional>
#include <memory>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// Each test gets a fresh Window, since gtest builds a new fixture object per test. The helpers set
// fields and click buttons, then turn the event loop through WaitUntil instead of sleeping.
class TcpTerminalTest : public ::testing::Test {
protected:
    static bool Shows(QPlainTextEdit* view, const QString& text)
    {
        // Matches a substring anywhere in the view, so it also finds text inside a longer line
        // such as one with a client prefix; false if the text never appears within WaitUntil's
        // limit.
        return WaitUntil([&] { return view->toPlainText().contains(text); });
    }

    // Starts the server part on an ephemeral loopback port; the port it got.
    quint16 Listen()
    {
        Window.cbServerIP->setEditText(QStringLiteral("127.0.0.1"));
        // Port 0 lets the system pick a free port; the port really bound is read back from
        // TcpServer below.
        Window.edServerPort->setText(QStringLiteral("0"));
        Window.btnListen->click();
        // EXPECT, not ASSERT, because gtest's ASSERT macros only work in functions that return
        // void.
        EXPECT_TRUE(Window.TcpServer->isListening());
        return Window.TcpServer->serverPort();
    }

    // The view's lines from the one that starts with from on.
    static QStringList LinesFrom(QPlainTextEdit* view, const QString& from)
    {
        QStringList lines = view->toPlainText().split(QLatin1Char('\n'));
        // Drops every line before the first one that starts with from. If none does, the list ends
        // empty, so a comparison fails instead of matching older output.
        while (!lines.isEmpty() && !lines.first().startsWith(from))
            lines.removeFirst();
        return lines;
    }

    // Connects the client part to a loopback server; the server's side of the connection.
    std::unique_ptr<QTcpSocket> ConnectClient(QTcpServer& server)
    {
        // The server listens on an ephemeral loopback port, and that port number goes into the
        // client's port field.
        EXPECT_TRUE(server.listen(QHostAddress::LocalHost, 0));
        Window.edHost->setText(QStringLiteral("127.0.0.1"));
        Window.edClientPort->setText(QString::number(server.serverPort()));
        Window.btnConnect->click();
        EXPECT_TRUE(WaitUntil([&] { return server.hasPendingConnections(); }));
        // The accepted socket is a child of server; callers declare server before this pointer, so
        // the socket is deleted first.
        std::unique_ptr<QTcpSocket> peer(server.nextPendingConnection());
        EXPECT_TRUE(WaitUntil([&] { return Window.btnConnect->text() == QStringLiteral("Disconnect"); }));
        return peer;
    }

    static QByteArray ReadUntil(QTcpSocket& socket, qsizetype size)
    {
        QByteArray data;
        // Keeps appending whatever has arrived. WaitUntil's result is ignored, so on timeout the
        // bytes received so far are returned and the caller's EXPECT_EQ shows the short data. More
        // than size bytes can come back if they arrived together.
        WaitUntil([&] {
            data += socket.readAll();
            return data.size() >= size;
        });
        return data;
    }

    TfrmTcpTerminal Window;
};

TEST_F(TcpTerminalTest, ServerShowsWhatClientsSendAndSendsToThem)
{
    const quint16 port = Listen();
    QTcpSocket peer;
    peer.connectToHost(QHostAddress::LocalHost, port);
    // The label's count is the sign that the server part has taken the connection.
    ASSERT_TRUE(WaitUntil([&] { return Window.lbClients->text() == QStringLiteral("Clients: 1"); }));
    // CR LF ends the line, so only the text itself is expected in the view.
    peer.write(ToSystemCodePage(QStringLiteral("zażółć\r\n")));
    EXPECT_TRUE(Shows(Window.memoServer, QStringLiteral("zażółć")));

    Window.edServerSend->setText(QStringLiteral("gęś"));
    Window.btnServerSend->click();
    // With the CRLF box left as it is, Send adds CR LF to the typed text.
    EXPECT_EQ(ReadUntil(peer, 5), ToSystemCodePage(QStringLiteral("gęś\r\n")));

    peer.disconnectFromHost();
    ASSERT_TRUE(WaitUntil([&] { return Window.lbClients->text() == QStringLiteral("Clients: 0"); }));
    // Once the last client has left, Send reports the error in the server view instead of sending.
    Window.btnServerSend->click();
    EXPECT_TRUE(Shows(Window.memoServer, QStringLiteral("Error: no client connected")));
}

// Its clients' sockets are closed with it: the program reads none of them, nothing goes to
// the console.
TEST_F(TcpTerminalTest, StoppingTheServerDropsItsClients)
{
    // Captures console output for the whole test; the final check expects it empty.
    const TLogCapture log;
    const quint16 port = Listen();
    QTcpSocket peer;
    peer.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(WaitUntil([&] { return Window.lbClients->text() == QStringLiteral("Clients: 1"); }));
    // A second click on Listen stops the server.
    Window.btnListen->click();
    EXPECT_FALSE(Window.TcpServer->isListening());
    EXPECT_TRUE(WaitUntil([&] { return peer.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_EQ(Window.btnListen->text(), QStringLiteral("Listen"));
    EXPECT_TRUE(WaitUntil([&] { return Window.lbClients->text() == QStringLiteral("Clients: 0"); }));
    EXPECT_EQ(log.Text().toStdString(), "");
}

TEST_F(TcpTerminalTest, ClientTalksToAServer)
{
    QTcpServer server;
    // The same steps as ConnectClient, but with ASSERT so the test stops at the first failed step.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    Window.edHost->setText(QStringLiteral("127.0.0.1"));
    Window.edClientPort->setText(QString::number(server.serverPort()));
    Window.btnConnect->click();
    ASSERT_TRUE(WaitUntil([&] { return server.hasPendingConnections(); }));
    std::unique_ptr<QTcpSocket> peer(server.nextPendingConnection());
    ASSERT_TRUE(WaitUntil([&] { return Window.btnConnect->text() == QStringLiteral("Disconnect"); }));

    peer->write("answer\r\n");
    EXPECT_TRUE(Shows(Window.memoClient, QStringLiteral("answer")));
    // With CRLF unchecked, exactly the four typed bytes go out.
    Window.cbxCRLF->setChecked(false);
    Window.edClientSend->setText(QStringLiteral("ping"));
    Window.btnClientSend->click();
    EXPECT_EQ(ReadUntil(*peer, 4), QByteArray("ping"));

    // While connected, the same button disconnects.
    Window.btnConnect->click();
    EXPECT_TRUE(WaitUntil([&] { return Window.btnConnect->text() == QStringLiteral("Connect"); }));
}

// After Send the sent line is selected in both parts: what the user types next replaces it.
// A server that ends the connection in order shows as a disconnection, not as an error.
TEST_F(TcpTerminalTest, NextTypingReplacesTheSentLineAndAnOrderlyCloseIsNoError)
{
    Window.show();
    const quint16 port = Listen();
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(WaitUntil([&] { return Window.lbClients->text() == QStringLiteral("Clients: 1"); }));
    QTcpServer server;
    std::unique_ptr<QTcpSocket> peer = ConnectClient(server);

    // Each send box is paired with the socket at the far end of its part: the server part reaches
    // the outside client, and the client part reaches peer.
    const std::pair<QLineEdit*, QTcpSocket*> parts[] = {{Window.edServerSend, &client}, {Window.edClientSend, peer.get()}};
    for (const auto& [edit, receiver] : parts) {
        TypeText(edit, QStringLiteral("first"));
        PressReturn(edit);
        EXPECT_EQ(edit->selectedText(), QStringLiteral("first"));
        // The sent "first" is still selected, so typing replaces it. The receiver gets "first\r\n"
        // (7 bytes) then "next\r\n" (6 bytes), 13 in all; without the replacement the second line
        // would read "firstnext".
        TypeKeys(edit, QStringLiteral("next"));
        PressReturn(edit);
        EXPECT_EQ(ReadUntil(*receiver, 13), QByteArray("first\r\nnext\r\n"));
    }

    peer->disconnectFromHost();
    // Sent lines are echoed with "> ". After the server's orderly close, the only line after the
    // echo must be "Disconnected".
    EXPECT_TRUE(WaitUntil([&] { return LinesFrom(Window.memoClient, QStringLiteral("> next")) == QStringList{"> next", "Disconnected"}; }))
        << Window.memoClient->toPlainText().toStdString();
    EXPECT_FALSE(Window.memoClient->toPlainText().contains(QStringLiteral("Error"))) << Window.memoClient->toPlainText().toStdString();
}

TEST_F(TcpTerminalTest, WrongInputIsReportedInTheViews)
{
    // 70000 is above 65535, the highest TCP port.
    Window.edServerPort->setText(QStringLiteral("70000"));
    Window.btnListen->click();
    EXPECT_FALSE(Window.TcpServer->isListening());
    EXPECT_TRUE(Shows(Window.memoServer, QStringLiteral("Error: enter a local IP address and a port")));

    // A port that is not a number is refused before any connect is tried.
    Window.edClientPort->setText(QStringLiteral("port"));
    Window.btnConnect->click();
    EXPECT_TRUE(Shows(Window.memoClient, QStringLiteral("Error: enter a host and a port")));
    Window.edClientSend->setText(QStringLiteral("x"));
    Window.btnClientSend->click();
    EXPECT_TRUE(Shows(Window.memoClient, QStringLiteral("Error: not connected")));
}

// "Disconnected" ends a connection that was made, once, whoever ends it; a connect that
// fails shows its error alone.
TEST_F(TcpTerminalTest, ClientShowsDisconnectedOnlyAfterAConnection)
{
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 nobodyListens = closed.serverPort();
    // Closing right away leaves a port that nobody listens on, so the connect is refused.
    closed.close();
    Window.edHost->setText(QStringLiteral("127.0.0.1"));
    Window.edClientPort->setText(QString::number(nobodyListens));
    Window.btnConnect->click();
    ASSERT_TRUE(WaitUntil([&] {
        // The state is already Unconnected before the attempt starts, so the test also waits for
        // text in the view; otherwise it could end at once.
        return Window.TcpClient->state() == QAbstractSocket::UnconnectedState && !Window.memoClient->toPlainText().isEmpty();
    }));
    // An exact match: a failed connect shows its error and no "Disconnected".
    EXPECT_EQ(Window.memoClient->toPlainText().toStdString(), "Error: Connection refused");
    EXPECT_EQ(Window.btnConnect->text(), QStringLiteral("Connect"));

    // Cleared so the lines checked below come only from the second connection.
    Window.memoClient->clear();
    QTcpServer server;
    std::unique_ptr<QTcpSocket> peer = ConnectClient(server);
    Window.btnConnect->click();
    ASSERT_TRUE(WaitUntil([&] { return Window.btnConnect->text() == QStringLiteral("Connect"); }));
    EXPECT_EQ(LinesFrom(Window.memoClient, QStringLiteral("Connected")),
              (QStringList{QStringLiteral("Connected to 127.0.0.1:%1").arg(server.serverPort()), QStringLiteral("Disconnected")}));
}

// A loopback port that takes no connection and refuses none: its listener's queue is full
// and nobody accepts, so a connect to it stays pending.
class TFullListener {
public:
    TFullListener()
    {
        // A raw POSIX socket, because its backlog is set to 0 directly in listen.
        FSocket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        // address was zero-initialised, so bind gets port 0 and an ephemeral port. Any failing
        // step returns with Port still 0.
        if (FSocket < 0 || ::bind(FSocket, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(FSocket, 0) != 0
            || ::getsockname(FSocket, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            return;
        // getsockname reads back the port that bind chose.
        Port = ntohs(address.sin_port);
        // A queue of length 0 holds one connection.
        FFiller.connectToHost(QHostAddress::LocalHost, Port);
        // If the filler does not connect within 5000 ms, Port is reset to 0 so the test's ASSERT
        // stops it.
        if (!FFiller.waitForConnected(5000))
            Port = 0;
    }
    ~TFullListener()
    {
        // Closes the listening descriptor. Copying is deleted so two objects never close the same
        // descriptor.
        if (FSocket >= 0)
            ::close(FSocket);
    }
    TFullListener(const TFullListener&) = delete;
    TFullListener& operator=(const TFullListener&) = delete;

    quint16 Port = 0; // 0 when the listener could not be set up

private:
    // -1 until socket() succeeds; the destructor only closes values of 0 and up.
    int FSocket = -1;
    // The connection that fills the queue; it stays open as long as the listener exists.
    QTcpSocket FFiller;
};

// Disconnect while the connect is on its way ends the attempt at once and says so; the
// button offers Connect again and nothing of the attempt comes later.
TEST_F(TcpTerminalTest, DisconnectCancelsAPendingConnect)
{
    const TLogCapture log;
    const TFullListener listener;
    ASSERT_NE(listener.Port, 0);
    Window.edHost->setText(QStringLiteral("127.0.0.1"));
    Window.edClientPort->setText(QString::number(listener.Port));
    Window.btnConnect->click();
    // Waits for the connect to be underway; the button already offers Disconnect at that point.
    ASSERT_TRUE(WaitUntil([&] { return Window.TcpClient->state() == QAbstractSocket::ConnectingState; }));
    ASSERT_EQ(Window.btnConnect->text(), QStringLiteral("Disconnect"));

    Window.btnConnect->click();
    // Checked with no waiting: the cancel takes effect inside the click itself.
    EXPECT_EQ(Window.TcpClient->state(), QAbstractSocket::UnconnectedState);
    EXPECT_EQ(Window.btnConnect->text(), QStringLiteral("Connect"));
    // An exact match: nothing else from the attempt is shown.
    EXPECT_EQ(Window.memoClient->toPlainText().toStdString(), "Connect cancelled");
    EXPECT_EQ(log.Text().toStdString(), "");
}

// However a connection ends, by the user, the peer or the window's close, the program reads
// no closed socket: nothing goes to the console.
TEST_F(TcpTerminalTest, AnEndedConnectionLogsNothing)
{
    struct TEnd {
        const char* Name;
        std::function<void(TfrmTcpTerminal&, QTcpSocket&)> End;
    };
    // The window-close ending comes last, because the same Window is reused by each ending in
    // turn.
    const TEnd ends[] = {
        {"Disconnect", [](TfrmTcpTerminal& window, QTcpSocket&) { window.btnConnect->click(); }},
        {"the peer closes", [](TfrmTcpTerminal&, QTcpSocket& peer) { peer.disconnectFromHost(); }},
        {"the window closes", [](TfrmTcpTerminal& window, QTcpSocket&) { window.close(); }},
    };
    for (const TEnd& end : ends) {
        // Labels any failure with the ending that caused it.
        SCOPED_TRACE(end.Name);
        const TLogCapture log;
        QTcpServer server;
        std::unique_ptr<QTcpSocket> peer = ConnectClient(server);
        // Sent without a line end, so it only shows after the quiet time, and the test waits for
        // it before ending the connection.
        peer->write("last words");
        ASSERT_TRUE(Shows(Window.memoClient, QStringLiteral("last words")));
        end.End(Window, *peer);
        EXPECT_TRUE(WaitUntil([&] { return Window.TcpClient->state() == QAbstractSocket::UnconnectedState; }));
        EXPECT_EQ(Window.btnConnect->text(), QStringLiteral("Connect"));
        EXPECT_EQ(log.Text().toStdString(), "");
    }
}

// ---- Received lines ----

struct ReceiveCase {
    const char* name;
    // Sent one after the other, each after the one before has had time to be shown alone.
    QList<QByteArray> pieces;
    QStringList lines;
    bool utf8 = false;
    bool hex = false;
};

// gtest prints a failing parameter through this overload; only the case name is printed.
inline void PrintTo(const ReceiveCase& c, std::ostream* os)
{
    *os << c.name;
}

class TcpReceiveTest : public TcpTerminalTest, public ::testing::WithParamInterface<ReceiveCase> {};

TEST_P(TcpReceiveTest, ClientShowsWholeLines)
{
    const ReceiveCase& c = GetParam();
    // Both modes are set before connecting, so every received byte is read under them.
    Window.cbxUtf8->setChecked(c.utf8);
    Window.cbxHex->setChecked(c.hex);
    QTcpServer server;
    std::unique_ptr<QTcpSocket> peer = ConnectClient(server);
    for (const QByteArray& piece : c.pieces) {
        peer->write(piece);
        // Pushes the bytes out at once, so each piece arrives separately.
        peer->flush();
        // Longer than the quiet time after which an unfinished line is shown.
        ProcessMessagesFor(TLineReceiver::QuietMs + 100);
    }
    // The comparison starts at the Connected line, so the case lines must be exactly the lines
    // after it.
    QStringList expected{QStringLiteral("Connected to 127.0.0.1:%1").arg(server.serverPort())};
    expected += c.lines;
    EXPECT_TRUE(WaitUntil([&] { return LinesFrom(Window.memoClient, QStringLiteral("Connected")) == expected; }))
        << Window.memoClient->toPlainText().toStdString();
}

// 3000 bytes with a line of at most 1024 characters give 1024 + 1024 + 952.
const QByteArray LongLine(3000, 'x');

// The lambda names each instance after its case, so names must contain only letters, digits and
// underscores. The cases show that CR, LF and CR LF each end one line, that a CR LF split between
// reads gives no empty line, that bytes below space appear as decimal numbers in parentheses while
// tab stays, and that hex mode writes each byte, line end included, as two upper-case digits. The
// control-byte literal is split after \x02 so AB is not read as more hex digits, and its length 9
// keeps the NUL byte.
INSTANTIATE_TEST_SUITE_P(
    Peers, TcpReceiveTest,
    ::testing::Values(
        ReceiveCase{"LineInPieces", {"par", "tial\r\n", "next\r\n"}, {"partial", "next"}},
        ReceiveCase{"CrLfSplitBetweenReads", {"one\r", "\ntwo\r", "\n"}, {"one", "two"}},
        ReceiveCase{"EachLineEndEndsOneLine", {"a\r\nb\rc\nd\r\n\r\ne\n"}, {"a", "b", "c", "d", "", "e"}},
        ReceiveCase{"BurstOfLinesAndAPartOfTheNext", {"one\r\ntwo\r\nthr", "ee\r\n"}, {"one", "two", "three"}},
        ReceiveCase{"CodePageByDefault", {ToSystemCodePage(QStringLiteral("gęś\r\n"))}, {QStringLiteral("gęś")}},
        ReceiveCase{"Utf8SplitInsideACharacter", {"za\xc5", "\xbc\xc3\xb3\xc5\x82\xc4\x87\r\n"},
                    {QStringLiteral("zażółć")}, true},
        ReceiveCase{"ControlBytesAsNumbers", {QByteArray("\x01\x02" "AB\x00\tC\r\n", 9)}, {"(1)(2)AB(0)\tC"}},
        ReceiveCase{"HexOfEveryByte", {"AB", QByteArray("\x00\xff\r\n", 4)}, {"41 42 00 FF 0D 0A"}, false, true},
        ReceiveCase{"VeryLongLineGoesOnInNewLines", {LongLine + "\n"},
                    {QString(1024, QLatin1Char('x')), QString(1024, QLatin1Char('x')), QString(952, QLatin1Char('x'))}}),
    [](const ::testing::TestParamInfo<ReceiveCase>& info) { return std::string(info.param.name); });

TEST_F(TcpTerminalTest, UnfinishedLineIsShownWhenThePeerCloses)
{
    QTcpServer server;
    std::unique_ptr<QTcpSocket> peer = ConnectClient(server);
    // No line end: the leftover text must still appear before "Disconnected".
    peer->write("last words");
    peer->disconnectFromHost();
    EXPECT_TRUE(WaitUntil([&] {
        return LinesFrom(Window.memoClient, QStringLiteral("last")) == QStringList{"last words", "Disconnected"};
    })) << Window.memoClient->toPlainText().toStdString();
}

TEST_F(TcpTerminalTest, ServerKeepsEachClientsLinesApart)
{
    const quint16 port = Listen();
    QTcpSocket first;
    QTcpSocket second;
    first.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(WaitUntil([&] { return Window.lbClients->text() == QStringLiteral("Clients: 1"); }));
    second.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(WaitUntil([&] { return Window.lbClients->text() == QStringLiteral("Clients: 2"); }));
    // Each server line starts with the client's address and its own local port.
    const QString a = QStringLiteral("[127.0.0.1:%1] ").arg(first.localPort());
    const QString b = QStringLiteral("[127.0.0.1:%1] ").arg(second.localPort());

    first.write("hel");
    // The unfinished "hel" is shown after the quiet time.
    ASSERT_TRUE(Shows(Window.memoServer, a + QStringLiteral("hel")));
    second.write("other\r\n");
    ASSERT_TRUE(Shows(Window.memoServer, b + QStringLiteral("other")));
    // Another client's line came in between, so the rest of this line starts a new line with its
    // own prefix instead of joining "hel".
    first.write("lo\r\n");
    // The rest of the first client's line is not glued to the second client's line.
    EXPECT_TRUE(WaitUntil([&] {
        return LinesFrom(Window.memoServer, a + QStringLiteral("hel")) == QStringList{a + "hel", b + "other", a + "lo"};
    })) << Window.memoServer->toPlainText().toStdString();
}

TEST_F(TcpTerminalTest, SendsUtf8WhenChosenAndNothingForAnEmptyLine)
{
    QTcpServer server;
    std::unique_ptr<QTcpSocket> peer = ConnectClient(server);
    const int linesBefore = Window.memoClient->blockCount();
    Window.edClientSend->clear();
    Window.btnClientSend->click();
    // An empty send writes nothing to the view, so the line count is unchanged.
    EXPECT_EQ(Window.memoClient->blockCount(), linesBefore); // no "> " echo either

    Window.cbxUtf8->setChecked(true);
    Window.edClientSend->setText(QStringLiteral("żółw"));
    Window.btnClientSend->click();
    // Nine bytes in UTF-8: three letters of two bytes each, w, and CR LF. Any stray byte from the
    // empty send would come first and break the match.
    EXPECT_EQ(ReadUntil(*peer, 9), QStringLiteral("żółw\r\n").toUtf8()); // nothing before it
}

TEST_F(TcpTerminalTest, BothPartsKeepEqualWidthsWhateverTheyShow)
{
    Window.resize(900, 500);
    Window.show();
    QWidget* server = Window.memoServer->parentWidget();
    QWidget* client = Window.memoClient->parentWidget();
    // One pixel of slack allows for odd total widths.
    const auto equal = [&] { return qAbs(server->width() - client->width()) <= 1; };
    ASSERT_TRUE(WaitUntil(equal));
    // Long contents in the server's combo box, view and label must not widen the server part.
    Window.cbServerIP->setEditText(QString(80, QLatin1Char('9')));
    Window.memoServer->appendPlainText(QString(400, QLatin1Char('w')));
    Window.lbClients->setText(QString(60, QLatin1Char('c')));
    Window.hide();
    // Hiding and showing forces a new layout with these contents.
    Window.show();
    EXPECT_TRUE(WaitUntil(equal)) << server->width() << " vs " << client->width();
}
