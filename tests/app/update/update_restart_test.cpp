// The restart after an update: the running program stores its settings and lets go of the
// serial port and of the port-release socket before the new program starts, and the new
// one finds the socket free.
#include "form1_fixture.h"
#include "update_server_fixture.h"

#include "PortReleaseServer.h"
#include "UpdateWizard.h"
#include "Version.h"
#include "WebUpdate.h"

#include <QCryptographicHash>
#include <QFile>
#include <QLineEdit>
#include <QTest>
#include <QTemporaryDir>

namespace {
QByteArray NewerVersion()
{
    const TFileVersion v = ProgramFileVersion();
    return QStringLiteral("%1.%2.%3.%4").arg(v.Major).arg(v.Minor).arg(v.Release).arg(v.Build + 1).toUtf8();
}
} // namespace

class UpdateRestartTest : public Form1Fixture {
protected:
    QTemporaryDir Folder;
    TLocalHttpServer Server;
};

TEST_F(UpdateRestartTest, NewProgramStartsAfterSettingsPortAndSocketAreLetGo)
{
    ASSERT_TRUE(Folder.isValid());
    const QString program = Folder.filePath(QStringLiteral("OrvikEspTerminal"));
    const QString socket = Folder.filePath(QStringLiteral("release.sock"));
    const QString snapshot = Folder.filePath(QStringLiteral("seen-by-new-program"));
    // The new program notes whether the socket is still there and copies the stored settings.
    const QByteArray newProgram = "#!/bin/sh\nmkdir -p '" + snapshot.toLocal8Bit() + "/OrvikEspTerminal'\n"
                                  "if [ -e '" + socket.toLocal8Bit() + "' ]; then echo held; else echo free; fi > '"
                                  + snapshot.toLocal8Bit() + "/socket'\n"
                                  "cp \"$XDG_CONFIG_HOME/OrvikEspTerminal/HKEY_CURRENT_USER.reg\" '"
                                  + snapshot.toLocal8Bit() + "/OrvikEspTerminal/'\n"
                                  "mv '" + snapshot.toLocal8Bit() + "/socket' '" + snapshot.toLocal8Bit() + "/done'\n";
    {
        QFile file(program);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("old program");
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    }
    Server.Answer(QStringLiteral("/new"), newProgram);
    Server.Answer(QStringLiteral("/c.inf"), "version=" + NewerVersion() + "\nfile=new\nsha256="
                                                + QCryptographicHash::hash(newProgram, QCryptographicHash::Sha256).toHex());
    WriteSetting(QStringLiteral("update_url"), Server.Url(QStringLiteral("/c.inf")));

    // The program as its main block runs it: windows, the release socket, a connected port.
    ShowForm1();
    TPortReleaseServer release(Form1->Handle());
    ASSERT_TRUE(release.Listen(socket));
    ASSERT_TRUE(ConnectToModule());
    ASSERT_TRUE(WaitUntil([] { return UpdateStatusShown; }));
    UdpTerminalFrame->edRemoteIP->setText(QStringLiteral("10.9.8.7")); // typed, not stored yet
    Form1->WebUpdateWizard1->ProgramFile = program;

    QTest::mouseClick(Form1->StatusPanels[1], Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([] { return !Form1->isVisible(); }));
    // Closed as the user closes it, the port let go; nothing started yet.
    EXPECT_FALSE(Form1->XwComPort1->Connected());
    EXPECT_EQ(PendingRestartProgram(), program);
    EXPECT_FALSE(QFileInfo::exists(snapshot));

    // The rest of the main block: windows freed, socket closed, then the new program.
    DestroyWindows();
    release.Close();
    StartPendingRestart();
    ASSERT_TRUE(WaitUntil([&] { return QFileInfo::exists(snapshot + QStringLiteral("/done")); }, 15000));
    QFile seen(snapshot + QStringLiteral("/done"));
    ASSERT_TRUE(seen.open(QIODevice::ReadOnly));
    EXPECT_EQ(seen.readAll(), "free\n");
    EXPECT_TRUE(PendingRestartProgram().isEmpty());

    // What the new program found stored: this session's edits, both terminals visible.
    // (The fixture puts the settings folder back after the test.)
    qputenv("XDG_CONFIG_HOME", snapshot.toLocal8Bit());
    EXPECT_EQ(ReadString(QStringLiteral("udp_remote_ip")), QStringLiteral("10.9.8.7"));
    EXPECT_EQ(ReadBool(QStringLiteral("rs232_term_visible")), true);
    EXPECT_EQ(ReadBool(QStringLiteral("udp_term_visible")), true);

    // And it takes over the socket.
    TMessageWindow newMain;
    TPortReleaseServer newRelease(newMain.Handle());
    EXPECT_TRUE(newRelease.Listen(socket)) << newRelease.ErrorString().toStdString();
}
