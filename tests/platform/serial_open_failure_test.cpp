// Why a serial port did not open: the system's reason stays with the port object, also for
// the calls that follow on the port that is not open.
#include "PtyPair.h"
#include "TBlockSerial.h"
#include "Unprivileged.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>

namespace {

struct TOpenFailure {
    const char* What;
    QString Port;
    int Code;
    QString Reason;
};

// A failed open leaves its code; the configuration that follows reports the port as not
// open (the invalid handle) with that same reason.
void ExpectFailure(const TOpenFailure& c)
{
    SCOPED_TRACE(c.What);
    TBlockSerial serial;
    serial.Connect(c.Port);
    EXPECT_EQ(serial.LastError(), c.Code);
    EXPECT_EQ(serial.LastErrorDesc(), c.Reason);
    serial.Config(115200, 8, 'N', 0, false, false);
    EXPECT_EQ(serial.LastError(), ErrInvalidHandle);
    EXPECT_EQ(serial.LastErrorDesc(), c.Reason);
}

TEST(SerialOpenFailure, KeepsTheSystemsReason)
{
    QTemporaryDir dir;
    QFile plain(dir.filePath(QStringLiteral("not-a-tty")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    const std::vector<TOpenFailure> cases = {
        {"missing device", QStringLiteral("/dev/orvik-no-such-port"), ENOENT, QStringLiteral("No such file or directory")},
        {"Windows name", QStringLiteral("COM3"), ENOENT, QStringLiteral("No such file or directory")},
        {"no name", QString(), ENOENT, QStringLiteral("No such file or directory")},
        {"a plain file", plain.fileName(), ENOTTY, QStringLiteral("Inappropriate ioctl for device")},
        {"a folder", dir.path(), EISDIR, QStringLiteral("Is a directory")},
    };
    for (const TOpenFailure& c : cases)
        ExpectFailure(c);
}

TEST(SerialOpenFailure, PortWithoutAccessSaysPermissionDenied)
{
    if (!RunsUnprivileged())
        return;
    PtyPair module;
    ASSERT_TRUE(module.IsOpen());
    ASSERT_EQ(::chmod(module.SlavePath().toLocal8Bit().constData(), 0), 0);
    ExpectFailure({"mode 000", module.SlavePath(), EACCES, QStringLiteral("Permission denied")});
}

TEST(SerialOpenFailure, AGoodOpenForgetsTheLastFailure)
{
    PtyPair module;
    ASSERT_TRUE(module.IsOpen());
    TBlockSerial serial;
    serial.Connect(QStringLiteral("/dev/orvik-no-such-port"));
    serial.Connect(module.SlavePath());
    ASSERT_EQ(serial.LastError(), 0);
    serial.CloseSocket();
    serial.Config(115200, 8, 'N', 0, false, false);
    EXPECT_EQ(serial.LastError(), ErrInvalidHandle);
    EXPECT_EQ(serial.LastErrorDesc(), TBlockSerial::GetErrorDesc(ErrInvalidHandle));
}

} // namespace
