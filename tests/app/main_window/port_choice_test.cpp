// The serial port the main window offers at its first start, and what a port that does
// not open prints: the port as chosen and the system's reason.
#include "form1_fixture.h"

#include "SerialComm.h"
#include "Unprivileged.h"

#include <QComboBox>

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
