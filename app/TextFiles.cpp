/*
 * Shared file helpers for the tool windows: the folder where file dialogs start, decoding of file
 * bytes by their byte-order mark, whole-file reads that return the reason for a failure, and a
 * file's folder with its trailing separator.
 */
#include "TextFiles.h"

#include "Codepage.h"
#include "Dialogs.h"
#include "XwTools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

QString DefaultFileFolder()
{
#ifdef Q_OS_WIN
    return QStringLiteral("c:\\");
#else
    return QDir::homePath();
#endif
}

QString DecodeText(const QByteArray& bytes)
{
    if (const std::optional<QStringConverter::Encoding> bom = QStringConverter::encodingForData(bytes)) {
        // encodingForData can also report other encodings, such as UTF-32; only these three are
        // accepted, and anything else is decoded with the code page.
        if (*bom == QStringConverter::Utf8 || *bom == QStringConverter::Utf16LE || *bom == QStringConverter::Utf16BE) {
            QStringDecoder decoder(*bom); // drops the mark
            return decoder.decode(bytes);
        }
    }
    return FromSystemCodePage(bytes);
}

bool ReadFileBytes(const QString& path, QByteArray& bytes, QString& error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
        return false;
    }
    bytes = file.readAll();
    // A read can still fail after a successful open, so the device's error is checked again after
    // readAll.
    if (file.error() != QFileDevice::NoError) {
        error = file.errorString();
        return false;
    }
    return true;
}

bool ReadChosenFile(const QString& path, QByteArray& bytes)
{
    QString error;
    if (ReadFileBytes(path, bytes, error))
        return true;
    ShowMsgBox(QStringLiteral("Cannot open file \"%1\". %2").arg(QDir::toNativeSeparators(path), error),
               QStringLiteral(" BŁĄD !"), MB_ICONERROR);
    return false;
}

QString FolderOf(const QString& path)
{
    // "/home/u/a.txt" gives "/home/u/", and on Windows "C:/x/a.txt" gives "C:\x\".
    return QDir::toNativeSeparators(QFileInfo(path).absolutePath() + QLatin1Char('/'));
}
