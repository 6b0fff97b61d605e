#pragma once

#include "TRegistry.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QtGlobal>
#include <gtest/gtest.h>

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

inline QByteArray StoreFileBytes()
{
    QFile file(TRegistry::StoreFileName());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Puts a new file in place of the store, as another process does.
inline void ReplaceStoreFile(const QByteArray& bytes)
{
    QDir().mkpath(TRegistry::StoreFolder());
    QSaveFile file(TRegistry::StoreFileName());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    ASSERT_TRUE(file.commit());
}

// Writes this process's changes and makes it read the file again, so what follows reads
// what the file holds.
inline void ReadAgainFromFile()
{
    ASSERT_TRUE(TRegistry::Flush());
    ReplaceStoreFile(StoreFileBytes());
}
