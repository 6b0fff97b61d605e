#pragma once

// Script and profile files picked by mistake, far larger than any real one, and files just
// within what the tools take.

#include "TextFiles.h"

#include <QFile>

// A size no script or profile comes near.
constexpr qint64 MistakenFileBytes = 40 * 1024 * 1024;

// Writes a file of exactly size bytes: the line over and over, the last copy cut short.
inline bool WriteFileOfSize(const QString& path, qint64 size, const QByteArray& line)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray block;
    while (block.size() < 64 * 1024)
        block += line;
    for (qint64 left = size; left > 0; left -= block.size())
        if (file.write(block.constData(), std::min(left, qint64(block.size()))) < 0)
            return false;
    return file.size() == size;
}
