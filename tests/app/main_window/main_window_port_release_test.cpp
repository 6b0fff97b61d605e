// Window message 2025: another program makes the main window release the serial port and
// take it back; it arrives over a per-user local socket.
#include "form1_fixture.h"

#include "PortReleaseServer.h"

#include <QLocalSocket>
#include <QTemporaryDir>

#include <memory>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using MainWindowPortRelease = Form1Fixture;

namespace {
// The default WParam is 100, the only value the tests see acted on. LParam selects the action: 200
// releases the port, 201 retakes it, and other values are ignored.
void PostRelease(qintptr lParam, quintptr wParam = 100)
{
    PostMessage(Form1->Handle(), WM_PORT_RELEASE, wParam, lParam);
}
} // namespace

TEST_F(MainWindowPortRelease, ReleaseWhileConnectedThenRetake)
{
    ShowForm1();
    ASSERT_TRUE(ConnectToModule());

    PostRelease(200);
    ASSERT_TRUE(WaitUntil([] { return Form1->StatusPanels[0]->text() == QStringLiteral("Disconnected"); }));
    // PortHeldBeforeRelease records that the port was held when the release arrived.
    EXPECT_TRUE(PortHeldBeforeRelease);
    // The release also writes a BREAK marker line into the serial view.
    EXPECT_TRUE(SerialViewContains(QStringLiteral("---- Vedaduz & Marlo Beacon BREAK ----")));

    PostRelease(201);
    EXPECT_TRUE(WaitUntil([] { return Form1->StatusPanels[0]->text() == QStringLiteral("Connected"); }));
    // The retake reopens the same port path as before.
    EXPECT_EQ(Form1->XwComPort1->ComPort(), Module.SlavePath());
}

TEST_F(MainWindowPortRelease, RequestsThatChangeNothing)
{
    ShowForm1();
    // Released while not connected: the retake does not connect.
    PostRelease(200);
    PostRelease(201);
    // Posted messages are only handled once the event loop runs, so the loop runs for a while
    // before anything is checked.
    ProcessMessagesFor(200);
    EXPECT_FALSE(PortHeldBeforeRelease);
    EXPECT_FALSE(Form1->XwComPort1->Active());
    EXPECT_FALSE(SerialView().contains(QStringLiteral("BREAK")));

    // Another WParam, or another LParam, leaves a connected port alone.
    ASSERT_TRUE(ConnectToModule());
    // One request has a wrong WParam and the other an unknown LParam; the port stays connected.
    PostRelease(200, 101);
    PostRelease(202);
    ProcessMessagesFor(200);
    EXPECT_TRUE(Form1->XwComPort1->Connected());
    EXPECT_FALSE(PortHeldBeforeRelease);
}

// ---- The local socket ----

class PortReleaseSocket : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The target window records every message it is sent, in order, for later comparison.
        Target.WndProc = [this](TMessage& m) { Received.append({m.Msg, m.WParam, m.LParam}); };
        // Each test gets its own socket path inside its temporary folder.
        Name = Folder.path() + QStringLiteral("/release.sock");
    }

    // Sends lines and returns the server's answers.
    static QByteArray Exchange(const QString& name, const QByteArray& lines)
    {
        QLocalSocket client;
        client.connectToServer(name);
        if (!client.waitForConnected(2000))
            return "no connection";
        client.write(lines);
        QByteArray answers;
        // One answer line is expected per line sent. The wait also ends early if the server drops
        // the connection.
        const int expected = int(lines.count('\n'));
        WaitUntil([&] {
            answers += client.readAll();
            return answers.count('\n') >= expected || client.state() != QLocalSocket::ConnectedState;
        });
        return answers;
    }

    struct TReceived {
        unsigned Msg;
        quintptr WParam;
        qintptr LParam;
        // The defaulted comparison lets EXPECT_EQ compare whole records.
        bool operator==(const TReceived&) const = default;
    };

    QTemporaryDir Folder;
    QString Name;
    TMessageWindow Target;
    QList<TReceived> Received;
};

TEST_F(PortReleaseSocket, DeliversOnlyWellFormedReleaseMessages)
{
    TPortReleaseServer server(Target.Handle());
    ASSERT_TRUE(server.Listen(Name)) << server.ErrorString().toStdString();

    // Each line gets one answer, in order. Only 2025 with two numbers is delivered, and
    // surrounding spaces and a CR are tolerated. A wrong message number, a missing field or a
    // non-number gives "error" and posts nothing.
    const QByteArray answers = Exchange(Name, "2025 100 200\n"
                                              "1124 0 0\n"
                                              "2025 100\n"
                                              "2025 abc 201\n"
                                              "  2025   100   201  \r\n");
    EXPECT_EQ(answers, "ok\nerror\nerror\nerror\nok\n");
    ASSERT_TRUE(WaitUntil([this] { return Received.size() == 2; }));
    EXPECT_EQ(Received[0], (TReceived{WM_PORT_RELEASE, 100, 200}));
    EXPECT_EQ(Received[1], (TReceived{WM_PORT_RELEASE, 100, 201}));
}

TEST_F(PortReleaseSocket, OverlongLineDropsThePeer)
{
    TPortReleaseServer server(Target.Handle());
    ASSERT_TRUE(server.Listen(Name));
    // An overlong line gets no answer: the server drops that peer and posts nothing.
    EXPECT_EQ(Exchange(Name, QByteArray(4096, '7') + "\n"), QByteArray());
    ProcessMessagesFor(50);
    EXPECT_TRUE(Received.isEmpty());
    // The server still answers others.
    EXPECT_EQ(Exchange(Name, "2025 100 200\n"), "ok\n");
}

TEST_F(PortReleaseSocket, AnswersAClientThatHasAlreadyFinishedSending)
{
    // As `echo "2025 100 200" | socat - UNIX-CONNECT:...` does: the line, then the end of the
    // client's sending side, then it reads the answer.
    TPortReleaseServer server(Target.Handle());
    ASSERT_TRUE(server.Listen(Name));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = Name.toLocal8Bit();
    // The path is copied without a terminator, which relies on address{} having zeroed sun_path.
    std::copy(path.begin(), path.end(), address.sun_path);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    const QByteArray line = "2025 100 200\n";
    ASSERT_EQ(::write(fd, line.constData(), size_t(line.size())), line.size());
    // SHUT_WR ends only the client's sending side; the server must still answer on the open
    // receiving side.
    ASSERT_EQ(::shutdown(fd, SHUT_WR), 0);
    QByteArray answer;
    bool ended = false;
    WaitUntil([&] {
        char buffer[64];
        const ssize_t got = ::recv(fd, buffer, sizeof(buffer), MSG_DONTWAIT);
        if (got > 0)
            answer.append(buffer, got);
        // recv returning zero means the server closed its end after answering.
        ended = got == 0;
        return ended;
    });
    ::close(fd);
    EXPECT_TRUE(ended);
    EXPECT_EQ(answer, "ok\n");
    EXPECT_TRUE(WaitUntil([this] { return Received.size() == 1; }));
}

TEST_F(PortReleaseSocket, SecondInstanceTakesOverOnceTheFirstHasEnded)
{
    auto first = std::make_unique<TPortReleaseServer>(Target.Handle());
    ASSERT_TRUE(first->Listen(Name));
    TMessageWindow otherTarget;
    int otherReceived = 0;
    otherTarget.WndProc = [&](TMessage&) { ++otherReceived; };
    TPortReleaseServer second(otherTarget.Handle());
    // A second server cannot listen while the first holds the name.
    EXPECT_FALSE(second.Listen(Name));
    EXPECT_EQ(Exchange(Name, "2025 100 200\n"), "ok\n");
    ASSERT_TRUE(WaitUntil([this] { return Received.size() == 1; }));

    first->Close();
    first.reset();
    // After the first server is closed and destroyed, the second starts listening without being
    // told, so the test polls for it.
    ASSERT_TRUE(WaitUntil([&] { return second.IsListening(); }));
    EXPECT_EQ(Exchange(Name, "2025 100 201\n"), "ok\n");
    EXPECT_TRUE(WaitUntil([&] { return otherReceived == 1; }));
    // The first target got only the earlier message.
    EXPECT_EQ(Received.size(), 1);
}

TEST_F(PortReleaseSocket, SecondInstanceLeavesTheFirstOneAnswering)
{
    TPortReleaseServer first(Target.Handle());
    ASSERT_TRUE(first.Listen(Name));
    TMessageWindow otherTarget;
    TPortReleaseServer second(otherTarget.Handle());
    EXPECT_FALSE(second.Listen(Name));
    EXPECT_FALSE(second.IsListening());
    // It names the instance that answers: this process.
    EXPECT_TRUE(second.ErrorString().contains(QStringLiteral("another instance of the program (process %1)").arg(getpid())))
        << second.ErrorString().toStdString();

    EXPECT_EQ(Exchange(Name, "2025 100 200\n"), "ok\n");
    EXPECT_TRUE(WaitUntil([this] { return Received.size() == 1; }));
}

TEST_F(PortReleaseSocket, StaleSocketOfAnEndedInstanceIsReplaced)
{
    // A socket file nobody listens on, as a crashed instance leaves it.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = Name.toLocal8Bit();
    // The path must leave room for the terminator that follows the zeroed bytes.
    ASSERT_LT(size_t(path.size()), sizeof(address.sun_path));
    std::copy(path.begin(), path.end(), address.sun_path);
    // Binding creates the socket file, and closing the descriptor leaves the file with no listener
    // behind it.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(fd);

    TPortReleaseServer server(Target.Handle());
    // Listen must take over the stale file and answer on it.
    ASSERT_TRUE(server.Listen(Name)) << server.ErrorString().toStdString();
    EXPECT_EQ(Exchange(Name, "2025 100 201\n"), "ok\n");
}
