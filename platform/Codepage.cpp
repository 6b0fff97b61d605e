#include "Codepage.h"

#include <QHash>
#include <QStringDecoder>

namespace {
constexpr const char* kCodePage = "windows-1250";

// The byte of every character the code page has, built once from its decoder. The
// converter's own substitute for a missing character is the control byte 0x1A, which a
// module or a file would take for data; '?' is what the program promises instead.
const QHash<char16_t, char>& CodePageBytes()
{
    static const QHash<char16_t, char> bytes = [] {
        QHash<char16_t, char> table;
        QStringDecoder decoder(kCodePage);
        for (int b = 0; b < 256; ++b) {
            const QByteArray byte(1, char(b));
            const QString c = decoder.isValid() ? decoder.decode(byte) : QString::fromLatin1(byte);
            if (c.size() == 1 && c.at(0) != QChar::ReplacementCharacter)
                table.insert(c.at(0).unicode(), char(b));
        }
        return table;
    }();
    return bytes;
}

} // namespace

QString FromSystemCodePage(const QByteArray& bytes)
{
    QStringDecoder decoder(kCodePage);
    if (!decoder.isValid())
        return QString::fromLatin1(bytes);
    return decoder.decode(bytes);
}

QByteArray ToSystemCodePage(const QString& text)
{
    const QHash<char16_t, char>& bytes = CodePageBytes();
    QByteArray result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A character beyond 16 bits is one character: one '?'.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        result += bytes.value(c.unicode(), '?');
    }
    return result;
}

QByteArray TextToWire(const QString& text, bool utf8)
{
    return utf8 ? text.toUtf8() : ToSystemCodePage(text);
}

QString TextFromWire(const QByteArray& bytes, bool utf8)
{
    return utf8 ? QString::fromUtf8(bytes) : FromSystemCodePage(bytes);
}

QByteArray Utf8ToCp1250(const QByteArray& utf8)
{
    return ToSystemCodePage(QString::fromUtf8(utf8));
}

QByteArray Cp1250ToUtf8(const QByteArray& cp1250)
{
    return FromSystemCodePage(cp1250).toUtf8();
}
