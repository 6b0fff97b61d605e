#include "Unprivileged.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace {

// True when any user may pass through the folder and every folder above it.
bool OthersMayEnter(const QString& path)
{
    QDir folder(QFileInfo(path).canonicalFilePath());
    if (folder.path().isEmpty())
        return false;
    for (;;) {
        if (!QFileInfo(folder.path()).permission(QFile::ExeOther))
            return false;
        if (folder.isRoot())
            return true;
        folder.cdUp();
    }
}

// Where the child's folder can go: the temporary folder, unless TMPDIR names one that only
// its owner may enter, then the system's shared ones.
QString SharedTempBase()
{
    for (const QString& base : {QDir::tempPath(), QStringLiteral("/tmp"), QStringLiteral("/var/tmp")})
        if (OthersMayEnter(base))
            return base;
    return {};
}

} // namespace

bool RunsUnprivileged()
{
    if (geteuid() != 0)
        return true;
    const passwd* nobody = getpwnam("nobody");
    if (!nobody) {
        ADD_FAILURE() << "running as root and there is no user nobody to drop to";
        return false;
    }
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;
    // The child runs a copy of this program from a folder it may enter and owns, which is its
    // temporary folder too: the checkout, and the folder TMPDIR names, may lie where only
    // root may go.
    QTemporaryDir folder(SharedTempBase() + QStringLiteral("/orvik-unprivileged-XXXXXX"));
    const QString program = folder.filePath(QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    const QFile::Permissions open = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
        | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
    if (!folder.isValid() || !QFile::setPermissions(folder.path(), open)
        || chown(QFile::encodeName(folder.path()).constData(), uid, gid) != 0
        || !QFile::copy(QCoreApplication::applicationFilePath(), program) || !QFile::setPermissions(program, open)) {
        ADD_FAILURE() << "cannot put a copy of the test program where nobody may run it";
        return false;
    }
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), folder.path());
    child.setProcessEnvironment(env);
    child.setWorkingDirectory(folder.path());
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.setChildProcessModifier([uid, gid] {
        if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0)
            _exit(97);
    });
    child.start(program,
                {QStringLiteral("--gtest_filter=%1.%2").arg(QLatin1String(test->test_suite_name()), QLatin1String(test->name()))});
    const bool finished = child.waitForFinished(120000);
    const QByteArray output = child.readAll();
    EXPECT_TRUE(finished && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0)
        << "the test as nobody (exit " << child.exitCode() << "):\n" << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
    return false;
}
