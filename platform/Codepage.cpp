#include "Codepage.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace {
constexpr const char* kCodePage = "windows-1250";
}

QString FromSystemCodePage(const QByteArray& bytes)
{
    QStringDecoder decoder(kCodePage);
    if (!decoder.isValid())
        return QString::fromLatin1(bytes);
    return decoder.decode(bytes);
}

QByteArray ToSystemCodePage(const QString& text)
{
    QStringEncoder encoder(kCodePage, QStringEncoder::Flag::Default);
    if (!encoder.isValid())
        return text.toLatin1();
    return encoder.encode(text);
}

QByteArray Utf8ToCp1250(const QByteArray& utf8)
{
    return ToSystemCodePage(QString::fromUtf8(utf8));
}

QByteArray Cp1250ToUtf8(const QByteArray& cp1250)
{
    return FromSystemCodePage(cp1250).toUtf8();
}
