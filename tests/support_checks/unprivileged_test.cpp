// A test that drops to the user nobody gets a temporary folder and a home it may write,
// wherever TMPDIR points for the run (a folder only root may enter, as in CI).
#include "Unprivileged.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// TMPDIR names the folder while the object lives.
class TTempFolderSetting {
public:
    explicit TTempFolderSetting(const QString& path) : FSaved(qgetenv("TMPDIR")) { qputenv("TMPDIR", path.toLocal8Bit()); }
    ~TTempFolderSetting() { FSaved.isEmpty() ? qunsetenv("TMPDIR") : qputenv("TMPDIR", FSaved); }
    TTempFolderSetting(const TTempFolderSetting&) = delete;
    TTempFolderSetting& operator=(const TTempFolderSetting&) = delete;

private:
    QByteArray FSaved;
};

bool Writes(const QString& folder)
{
    QFile probe(QDir(folder).filePath(QStringLiteral("probe")));
    return QDir().mkpath(folder) && probe.open(QIODevice::WriteOnly) && probe.write("x") == 1;
}

TEST(Unprivileged, ChildWritesItsOwnFoldersWhenTmpdirIsTheOwnersAlone)
{
    QTemporaryDir ownersAlone; // made for its owner only
    ASSERT_TRUE(ownersAlone.isValid());
    bool unprivileged = false;
    {
        const TTempFolderSetting tmpdir(ownersAlone.path());
        unprivileged = RunsUnprivileged();
    }
    if (!unprivileged)
        return;
    QTemporaryDir scratch;
    EXPECT_TRUE(scratch.isValid()) << "in " << QDir::tempPath().toStdString();
    for (const QString& folder : {QDir::tempPath(), QDir::homePath(), QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation),
                                  QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)})
        EXPECT_TRUE(Writes(folder)) << folder.toStdString();
}

} // namespace
