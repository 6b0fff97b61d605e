#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Text files as the tool windows read and write them.

// Where file dialogs start when no folder has been stored yet.
QString DefaultFileFolder();

// A file's bytes as text: a byte-order mark selects UTF-8 or UTF-16, otherwise the
// program's 8-bit code page.
QString DecodeText(const QByteArray& bytes);

// Reads a whole file; false with the reason in error.
bool ReadFileBytes(const QString& path, QByteArray& bytes, QString& error);
// Reads a file the user chose; when it cannot be read, an error box says why and the
// result is false.
bool ReadChosenFile(const QString& path, QByteArray& bytes);

// The folder of a chosen file, with its trailing separator.
QString FolderOf(const QString& path);
