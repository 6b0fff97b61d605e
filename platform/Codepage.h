#pragma once

#include <QByteArray>
#include <QString>

// The program's 8-bit code page is Windows-1250 everywhere.
QString FromSystemCodePage(const QByteArray& bytes);
QByteArray ToSystemCodePage(const QString& text);

// Conversions between UTF-8 on the wire and Windows-1250 inside; characters with no
// Windows-1250 form become '?'.
QByteArray Utf8ToCp1250(const QByteArray& utf8);
QByteArray Cp1250ToUtf8(const QByteArray& cp1250);
