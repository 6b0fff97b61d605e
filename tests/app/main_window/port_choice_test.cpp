// The serial port the main window offers at its first start, and what a port that does
// not open prints: the port as chosen and the system's reason.
#include "form1_fixture.h"

#include "SerialComm.h"
#include "Unprivileged.h"

#include <QComboBox>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

class PortChoice : public Form1Fixture {
protected:
    void TearDown() override
    {
        Form1Fixture::TearDown();
        SerialCommMapHook() = nullptr;
    }
    static void SystemPorts(const QList<TSerialCommEntry>& ports)
    {
        SerialCommMapHook() = [ports] { return ports; };
    }
    // Starts and lets the serial frame print its start-up port list, which may set the port box.
    void ShowStartupPortList()
    {
        ShowForm1(true);
        SerialTerminalFrame->Timer1->setInterval(10);
        ASSERT_TRUE(WaitUntil([] { return !SerialTerminalFrame->Timer1->isActive(); }));
        ASSERT_TRUE(SerialViewContains(QStringLiteral("Available COM Ports")));
    }
    // Connects through the serial window's button; true once the port's failure is printed.
    static bool ConnectFails(const QString& line)
    {
        RS232Window->btnConnectClick();
        return SerialViewContains(line) && WaitUntil([] { return !Form1->XwComPort1->Active(); });
    }
};

TEST_F(PortChoice, FirstStartOffersTheFirstPortTheSystemLists)
{
    struct TCase {
        const char* What;
        QList<TSerialCommEntry> Ports;
        QString Offered;
    };
    const std::vector<TCase> cases = {
        {"no ports", {}, QString()},
        {"two ports", {{"ttyUSB1", "/dev/ttyUSB1"}, {"ttyACM0", "/dev/ttyACM0"}}, QStringLiteral("/dev/ttyACM0")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        SystemPorts(c.Ports);
        ShowForm1();
        EXPECT_EQ(RS232Window->cbComPort->currentText(), c.Offered);
        EXPECT_EQ(RS232Window->cbComPort->count(), c.Ports.size());
        DestroyWindows();
    }
}

TEST_F(PortChoice, StoredWindowsNameIsShownAndFailsWithTheReason)
{
    SystemPorts({{"ttyUSB0", "/dev/ttyUSB0"}});
    WriteSetting(QStringLiteral("comport"), QStringLiteral("COM3"));
    ShowForm1();
    EXPECT_EQ(RS232Window->cbComPort->currentText(), QStringLiteral("COM3"));
    EXPECT_TRUE(ConnectFails(QStringLiteral("ERROR: Port COM3 already opened or not exist (no such file or directory)")))
        << SerialView().toStdString();
}

// Linux users choose the stable /dev/serial/by-id links, and ptys, which the system's
// list does not name: such a port stays chosen through the start-up list and the drop-down.
TEST_F(PortChoice, StoredPortThatExistsStaysChosenThoughUnlisted)
{
    QTemporaryDir links;
    const QString byId = links.filePath(QStringLiteral("usb-Espressif_CP2102-if00-port0"));
    ASSERT_TRUE(QFile::link(Module.SlavePath(), byId));
    for (const QString& stored : {byId, Module.SlavePath()}) {
        SCOPED_TRACE(stored.toStdString());
        SystemPorts({{"ttyS0", "/dev/ttyS0"}});
        WriteSetting(QStringLiteral("comport"), stored);
        ShowStartupPortList();
        EXPECT_EQ(RS232Window->cbComPort->currentText(), stored) << "after the start-up list";
        RS232Window->cbComPortDropDown();
        EXPECT_EQ(RS232Window->cbComPort->currentText(), stored) << "after the drop-down";
        EXPECT_EQ(RS232Window->cbComPort->count(), 1);

        RS232Window->btnConnectClick();
        ASSERT_TRUE(WaitUntil([] { return Form1->StatusPanels[0]->text() == QStringLiteral("Connected"); }));
        EXPECT_EQ(Form1->XwComPort1->ComPort(), stored);
        Module.Write("ready\r\n");
        EXPECT_TRUE(SerialViewContains(QStringLiteral("ready"))) << SerialView().toStdString();
        ASSERT_TRUE(Disconnect());
        DestroyWindows();
    }
}

// A stored port that is not there gives way: the only listed port at start-up, an empty
// box after the drop-down.
TEST_F(PortChoice, StoredPortThatIsGoneGivesWay)
{
    QTemporaryDir dir;
    const QString vanished = dir.filePath(QStringLiteral("usb-pulled-if00-port0"));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("ttyUSB7")), vanished));
    QFile plain(dir.filePath(QStringLiteral("not-a-device")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    for (const QString& stored : {vanished, plain.fileName(), QStringLiteral("COM3")}) {
        SCOPED_TRACE(stored.toStdString());
        SystemPorts({{"ttyS0", "/dev/ttyS0"}});
        WriteSetting(QStringLiteral("comport"), stored);
        ShowStartupPortList();
        EXPECT_EQ(RS232Window->cbComPort->currentText(), QStringLiteral("/dev/ttyS0")) << "after the start-up list";
        RS232Window->cbComPort->setEditText(stored);
        RS232Window->cbComPortDropDown();
        EXPECT_EQ(RS232Window->cbComPort->currentText(), QString()) << "after the drop-down";
        DestroyWindows();
    }
}

TEST_F(PortChoice, PortWithoutAccessSaysPermissionDenied)
{
    if (!RunsUnprivileged())
        return;
    ASSERT_EQ(::chmod(Module.SlavePath().toLocal8Bit().constData(), 0), 0);
    SystemPorts({{"pts", Module.SlavePath()}});
    ShowForm1();
    ASSERT_EQ(RS232Window->cbComPort->currentText(), Module.SlavePath());
    EXPECT_TRUE(ConnectFails(QStringLiteral("ERROR: Port ") + Module.SlavePath()
                             + QStringLiteral(" already opened or not exist (permission denied)")))
        << SerialView().toStdString();
}

} // namespace
