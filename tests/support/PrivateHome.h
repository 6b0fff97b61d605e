#pragma once

// A home folder of its own for a test or benchmark process: HOME and every XDG base
// folder point into one temporary folder while the object lives, so nothing the program
// stores (settings, update log, unpacked companion, autostart entry, release socket)
// lands in the user's real ones. Child processes inherit it through the environment.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

#include <pwd.h>
#include <unistd.h>

#include <utility>
#include <vector>

class TPrivateHome {
public:
    TPrivateHome()
    {
        if (const passwd* user = getpwuid(getuid()); user && user->pw_dir)
            AddRealFolder(QString::fromLocal8Bit(user->pw_dir));
        for (const auto& [variable, folder] : Folders()) {
            const QByteArray real = qgetenv(variable);
            AddRealFolder(QString::fromLocal8Bit(real));
            FSaved.emplace_back(variable, real);
            const QString path = FRoot.filePath(QLatin1String(folder));
            QDir().mkpath(path);
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); // the runtime folder must be private
            qputenv(variable, path.toLocal8Bit());
        }
    }
    ~TPrivateHome()
    {
        for (const auto& [variable, value] : FSaved)
            value.isEmpty() ? qunsetenv(variable) : qputenv(variable, value);
    }
    TPrivateHome(const TPrivateHome&) = delete;
    TPrivateHome& operator=(const TPrivateHome&) = delete;

    QString Root() const { return FRoot.path(); }

    // The home and base folders the process would use now that lie in the user's real
    // ones (a temporary folder of a test's own is fine wherever the system keeps those).
    QStringList RealFoldersInUse() const
    {
        QStringList inUse;
        const QString temp = QDir::cleanPath(QDir::tempPath());
        auto check = [&](const QString& what, const QString& path) {
            const QString clean = QDir::cleanPath(path);
            if (clean.isEmpty() || Inside(clean, temp))
                return;
            for (const QString& real : FRealFolders)
                if (Inside(clean, real)) {
                    inUse.append(what + QLatin1String(": ") + clean);
                    return;
                }
        };
        for (const auto& [variable, folder] : Folders())
            check(QString::fromLatin1(variable), qEnvironmentVariable(variable));
        check(QStringLiteral("home"), QDir::homePath());
        for (const QStandardPaths::StandardLocation location :
             {QStandardPaths::ConfigLocation, QStandardPaths::AppConfigLocation, QStandardPaths::AppDataLocation,
              QStandardPaths::GenericDataLocation, QStandardPaths::CacheLocation, QStandardPaths::RuntimeLocation})
            check(QStringLiteral("location %1").arg(int(location)), QStandardPaths::writableLocation(location));
        return inUse;
    }

private:
    static std::vector<std::pair<const char*, const char*>> Folders()
    {
        return {{"HOME", "home"},         {"XDG_CONFIG_HOME", "config"}, {"XDG_DATA_HOME", "data"},
                {"XDG_CACHE_HOME", "cache"}, {"XDG_STATE_HOME", "state"},  {"XDG_RUNTIME_DIR", "runtime"}};
    }
    void AddRealFolder(const QString& path)
    {
        const QString clean = QDir::cleanPath(path);
        if (!clean.isEmpty() && clean != QLatin1String("/"))
            FRealFolders.append(clean);
    }
    static bool Inside(const QString& path, const QString& folder)
    {
        return path == folder || path.startsWith(folder + u'/');
    }

    QTemporaryDir FRoot;
    QStringList FRealFolders;
    std::vector<std::pair<const char*, QByteArray>> FSaved;
};
