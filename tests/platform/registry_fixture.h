#pragma once

#include <QByteArray>
#include <QTemporaryDir>
#include <QtGlobal>

// Points the user's config folder at a fresh temporary folder for one test.
class TTempConfigHome {
public:
    TTempConfigHome() : FOld(qgetenv("XDG_CONFIG_HOME")) { qputenv("XDG_CONFIG_HOME", FDir.path().toLocal8Bit()); }
    ~TTempConfigHome() { qputenv("XDG_CONFIG_HOME", FOld); }
    TTempConfigHome(const TTempConfigHome&) = delete;
    TTempConfigHome& operator=(const TTempConfigHome&) = delete;
    QString Path() const { return FDir.path(); }

private:
    QByteArray FOld;
    QTemporaryDir FDir;
};
