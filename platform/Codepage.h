#pragma once

#include <QByteArray>
#include <QString>

// The program's 8-bit code page is Windows-1250 everywhere.
QString FromSystemCodePage(const QByteArray& bytes);
QByteArray ToSystemCodePage(const QString& text);

// Text on a link's wire: UTF-8 when the link is switched to it, otherwise the code page.
// Every character the code page has gives the same bytes either way once converted.
QByteArray TextToWire(const QString& text, bool utf8);
QString TextFromWire(const QByteArray& bytes, bool utf8);

// Conversions between UTF-8 on the wire and Windows-1250 inside; characters with no
// Windows-1250 form become '?'.
QByteArray Utf8ToCp1250(const QByteArray& utf8);
QByteArray Cp1250ToUtf8(const QByteArray& cp1250);
