// XwTerminalTCP's window: the server part serves clients on 127.0.0.1, the client part
// talks to a server, both in the program's code page with an optional CR LF.
#include "Codepage.h"
#include "TestWait.h"
#include "frmTcpTerminalU.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

#include <memory>

class TcpTerminalTest : public ::testing::Test {
protected:
    // True once the view's text contains text, found by polling through WaitUntil; false when
    // WaitUntil gives up, so callers wrap it in EXPECT_TRUE.
    static bool Shows(QPlainTextEdit* view, const QString& text)
    {
        return WaitUntil([&] { return view->toPlainText().contains(text); });
    }

    // Starts the server part on an ephemeral loopback port; the port it got.
    quint16 Listen()
    {
        Window.cbServerIP->setEditText(QStringLiteral("127.0.0.1"));
        // Port 0 has the system pick a free port, so tests never clash over a fixed one;
        // serverPort then reports the one actually bound.
        Window.edServerPort->setText(QStringLiteral("0"));
        Window.btnListen->click();
        EXPECT_TRUE(Window.TcpServer->isListening());
        return Window.TcpServer->serverPort();
    }

    // Gathers bytes across polls, since a message may come in several pieces; returns whatever
    // arrived even when it is short, so the caller's comparison shows the partial data.
    static QByteArray ReadUntil(QTcpSocket& socket, qsizetype size)
    {
        QByteArray data;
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
    // The client count on the label shows the window has taken the connection before anything is
    // written.
    ASSERT_TRUE(WaitUntil([&] { return Window.lbClients->text() == QStringLiteral("Clients: 1"); }));
    peer.write(ToSystemCodePage(QStringLiteral("zażółć\r\n")));
    EXPECT_TRUE(Shows(Window.memoServer, QStringLiteral("zażółć")));

    Window.edServerSend->setText(QStringLiteral("gęś"));
    Window.btnServerSend->click();
    // CR LF is expected because its box is left as the window starts; 5 is the byte count when
    // each of the three letters takes one byte in the code page.
    EXPECT_EQ(ReadUntil(peer, 5), ToSystemCodePage(QStringLiteral("gęś\r\n")));

    peer.disconnectFromHost();
    ASSERT_TRUE(WaitUntil([&] { return Window.lbClients->text() == QStringLiteral("Clients: 0"); }));
    // With the only client gone, sending reports an error in the server view.
    Window.btnServerSend->click();
    EXPECT_TRUE(Shows(Window.memoServer, QStringLiteral("Error: no client connected")));
}

TEST_F(TcpTerminalTest, StoppingTheServerDropsItsClients)
{
    const quint16 port = Listen();
    QTcpSocket peer;
    peer.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(WaitUntil([&] { return Window.lbClients->text() == QStringLiteral("Clients: 1"); }));
    // A second click on the same button stops listening and closes the accepted sockets, which the
    // peer sees as a disconnect.
    Window.btnListen->click();
    EXPECT_FALSE(Window.TcpServer->isListening());
    EXPECT_TRUE(WaitUntil([&] { return peer.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_EQ(Window.btnListen->text(), QStringLiteral("Listen"));
}

TEST_F(TcpTerminalTest, ClientTalksToAServer)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    Window.edHost->setText(QStringLiteral("127.0.0.1"));
    Window.edClientPort->setText(QString::number(server.serverPort()));
    Window.btnConnect->click();
    ASSERT_TRUE(WaitUntil([&] { return server.hasPendingConnections(); }));
    // The unique_ptr frees the accepted socket; it is declared after server, so it is destroyed
    // first.
    std::unique_ptr<QTcpSocket> peer(server.nextPendingConnection());
    ASSERT_TRUE(WaitUntil([&] { return Window.btnConnect->text() == QStringLiteral("Disconnect"); }));

    peer->write("answer");
    EXPECT_TRUE(Shows(Window.memoClient, QStringLiteral("answer")));
    // With CR LF off, the four letters go out alone, which the exact comparison below checks.
    Window.cbxCRLF->setChecked(false);
    Window.edClientSend->setText(QStringLiteral("ping"));
    Window.btnClientSend->click();
    EXPECT_EQ(ReadUntil(*peer, 4), QByteArray("ping"));

    Window.btnConnect->click();
    EXPECT_TRUE(WaitUntil([&] { return Window.btnConnect->text() == QStringLiteral("Connect"); }));
}

TEST_F(TcpTerminalTest, WrongInputIsReportedInTheViews)
{
    // 70000 is above 65535, the largest TCP port, so listening is refused.
    Window.edServerPort->setText(QStringLiteral("70000"));
    Window.btnListen->click();
    EXPECT_FALSE(Window.TcpServer->isListening());
    EXPECT_TRUE(Shows(Window.memoServer, QStringLiteral("Error: enter a local IP address and a port")));

    Window.edClientPort->setText(QStringLiteral("port"));
    Window.btnConnect->click();
    EXPECT_TRUE(Shows(Window.memoClient, QStringLiteral("Error: enter a host and a port")));
    // The failed connect leaves the client unconnected, so sending reports that instead.
    Window.btnClientSend->click();
    EXPECT_TRUE(Shows(Window.memoClient, QStringLiteral("Error: not connected")));
}
