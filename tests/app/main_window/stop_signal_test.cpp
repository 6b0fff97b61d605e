// Logout, kill and Ctrl+C end the real program as its close box does: the settings and
// window places are stored and the program exits normally.
#include "../../platform/registry_fixture.h"
#include "TRegistry.h"
#include "TestWait.h"

#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

namespace {

const QString kAppKey = QStringLiteral("Software\\OrvikEspTerminal");

// True once the running program answers a port-release request: its event loop runs.
bool Answers(const QString& runtimeDir)
{
    QLocalSocket socket;
    socket.connectToServer(runtimeDir + QStringLiteral("/OrvikEspTerminal-%1").arg(getuid()));
    if (!socket.waitForConnected(200))
        return false;
    socket.write("2025 100 200\n");
    return WaitUntil([&] { return socket.waitForReadyRead(10) || socket.bytesAvailable() > 0; }, 2000)
        && socket.readAll().startsWith("ok");
}

TEST(StopSignal, ClosesTheMainWindowTheNormalWay)
{
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        const TTempConfigHome config;
        QTemporaryDir runtime;
        {
            // Nothing beyond this machine: no advertisement picture, discovery on loopback.
            TRegistry reg;
            ASSERT_TRUE(reg.OpenKey(kAppKey, true));
            reg.WriteString(QStringLiteral("advert_url"), QString());
            reg.WriteString(QStringLiteral("bl_discovery_target"), QStringLiteral("127.255.255.255:48899"));
        }
        ASSERT_TRUE(TRegistry::Flush()); // the program reads them at once
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(QStringLiteral(ORVIK_PROGRAM), {});
        ASSERT_TRUE(program.waitForStarted());
        ASSERT_TRUE(WaitUntil([&] { return Answers(runtime.path()); }, 30000)) << program.readAll().toStdString();

        ASSERT_EQ(::kill(pid_t(program.processId()), signal), 0);
        ASSERT_TRUE(program.waitForFinished(30000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << program.readAll().toStdString();
        EXPECT_EQ(program.exitCode(), 0);

        TRegistry reg;
        ASSERT_TRUE(reg.OpenKeyReadOnly(kAppKey));
        EXPECT_EQ(reg.ReadBool(QStringLiteral("rs232_term_visible")), true) << "the close handler's settings";
        ASSERT_TRUE(reg.OpenKeyReadOnly(kAppKey + QStringLiteral("\\Form1")));
        EXPECT_TRUE(reg.ReadString(QStringLiteral("Width")).has_value()) << "the main window's place";
        EXPECT_FALSE(QFile::exists(runtime.filePath(QStringLiteral("OrvikEspTerminal-%1").arg(getuid()))))
            << "the release socket is gone";
    }
}

} // namespace
