// A test's own desktop goes with the test process, also when that is killed (a crash, or
// ctest ending it at its time-out) and the desktop's destructor never runs.
#include "OpenboxDesktop.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <iostream>

namespace {

const char* const kHolder = "ORVIK_DESKTOP_HOLDER";

// A process that has ended; one its new parent has not reaped yet counts as ended.
bool Ended(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    const qsizetype state = line.lastIndexOf(')') + 2; // the name in brackets may hold anything
    return state >= line.size() || line.at(state) == 'Z';
}

// Run only as the test below asks: holds a desktop, tells its processes, waits to be killed.
TEST(OpenboxDesktop, HolderWaitsToBeKilled)
{
    if (!qEnvironmentVariableIsSet(kHolder))
        GTEST_SKIP() << "run by GoesWithTheTestProcessKilled";
    const TOpenboxDesktop desktop;
    ASSERT_TRUE(desktop.Ready());
    const QList<qint64> ids = desktop.ProcessIds();
    std::cout << "desktop: " << ids.at(0) << ' ' << ids.at(1) << std::endl;
    EXPECT_TRUE(WaitUntil([] { return false; }, 120000)) << "was not killed";
}

TEST(OpenboxDesktop, GoesWithTheTestProcessKilled)
{
    if (const QString missing = TOpenboxDesktop::Missing(); !missing.isEmpty())
        GTEST_SKIP() << "needs Xvfb and openbox; missing: " << missing.toStdString();
    QTemporaryDir scratch; // what the killed holder cannot clean up itself
    QProcess holder;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QLatin1String(kHolder), QStringLiteral("1"));
    env.insert(QStringLiteral("TMPDIR"), scratch.path());
    holder.setProcessEnvironment(env);
    holder.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=OpenboxDesktop.HolderWaitsToBeKilled")});
    QByteArray output;
    QList<qint64> ids;
    WaitUntil([&] {
        holder.waitForReadyRead(10);
        output += holder.readAllStandardOutput();
        const qsizetype at = output.indexOf("desktop: ");
        const qsizetype end = output.indexOf('\n', at);
        if (at < 0 || end < 0)
            return holder.state() == QProcess::NotRunning;
        for (const QByteArray& id : output.mid(at + 9, end - at - 9).split(' '))
            ids.append(id.toLongLong());
        return true;
    }, 60000);
    ASSERT_EQ(ids.size(), 2) << output.toStdString() << holder.readAllStandardError().toStdString();
    for (const qint64 id : ids)
        ASSERT_FALSE(Ended(id)) << "the desktop's process " << id << " is not running";

    holder.kill();
    ASSERT_TRUE(holder.waitForFinished(10000));
    const bool ended = WaitUntil([&] { return Ended(ids.at(0)) && Ended(ids.at(1)); }, 20000);
    for (const qint64 id : ids)
        if (!Ended(id))
            ::kill(pid_t(id), SIGKILL); // not to leave it running after a failure
    EXPECT_TRUE(ended) << "Xvfb or openbox outlived the test process that started them";
}

} // namespace
