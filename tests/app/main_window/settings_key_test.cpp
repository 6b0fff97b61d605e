// The settings key is named after the program file: a copy of the real program started
// under another name keeps settings of its own and leaves those of the original alone.
#include "PrivateHome.h"
#include "TRegistry.h"
#include "TestWait.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>

namespace {

const QString kOriginalKey = QStringLiteral("Software\\OrvikEspTerminal");
const QString kCopyName = QStringLiteral("OrvikEspTerminal-copy");
const QString kCopyKey = QStringLiteral("Software\\") + kCopyName;

std::optional<QString> Stored(const QString& key, const QString& name)
{
    TRegistry reg;
    return reg.OpenKeyReadOnly(key) ? reg.ReadString(name) : std::nullopt;
}

void Store(const QString& key, const QString& name, const QString& value)
{
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(key, true));
    ASSERT_TRUE(reg.WriteString(name, value));
}

TEST(SettingsKey, ACopyUnderAnotherNameKeepsItsOwnSettings)
{
    const TPrivateHome home;
    Store(kOriginalKey, QStringLiteral("udp_RX_port"), QStringLiteral("7777"));
    // Nothing beyond this machine: no advertisement picture, discovery on loopback.
    Store(kCopyKey, QStringLiteral("advert_url"), QString());
    Store(kCopyKey, QStringLiteral("bl_discovery_target"), QStringLiteral("127.255.255.255:48899"));
    ASSERT_TRUE(TRegistry::Flush()); // the program reads them at once

    QTemporaryDir folder;
    const QString copy = folder.filePath(kCopyName);
    ASSERT_TRUE(QFile::copy(QStringLiteral(ORVIK_PROGRAM), copy));
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(copy, {});
    ASSERT_TRUE(program.waitForStarted());
    // The first show places the serial window and notes it in the program's key.
    ASSERT_TRUE(WaitUntil([] { return Stored(kCopyKey, QStringLiteral("rs232frm_tag")).has_value(); }, 30000))
        << program.readAll().toStdString();
    ASSERT_EQ(::kill(pid_t(program.processId()), SIGTERM), 0);
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitCode(), 0) << program.readAll().toStdString();

    EXPECT_EQ(Stored(kCopyKey, QStringLiteral("udp_RX_port")), QStringLiteral("2300")) << "started from the defaults";
    EXPECT_TRUE(Stored(kCopyKey + QStringLiteral("\\Form1"), QStringLiteral("Width")).has_value());
    EXPECT_EQ(Stored(kOriginalKey, QStringLiteral("udp_RX_port")), QStringLiteral("7777"));
    EXPECT_FALSE(TRegistry().KeyExists(kOriginalKey + QStringLiteral("\\Form1")));
    EXPECT_EQ(Stored(kOriginalKey, QStringLiteral("rs232frm_tag")), std::nullopt);
}

} // namespace
