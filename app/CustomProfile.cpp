/*
 * Reads and writes the custom-button profile file and splits its lines into buttons and commands.
 * ReadProfileFile returns the decoded text together with the encoding its leading byte-order mark
 * showed, and WriteProfileFile takes that pair back, so a profile keeps its encoding when saved.
 * Writing rewrites line ends as CR LF and switches to UTF-8 when the system code page would lose
 * characters. ParseCustomButtonLine and SplitCustomCommands both cut "|"-separated text with
 * FetchText.
 */
#include "CustomProfile.h"

#include "AtText.h"
#include "Codepage.h"
#include "Dialogs.h"
#include "TextFiles.h"
#include "TextLines.h"
#include "XwTools.h"

#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

namespace {
const QByteArray Utf8Bom("\xEF\xBB\xBF");
const QByteArray Utf16LEBom("\xFF\xFE");
const QByteArray Utf16BEBom("\xFE\xFF");

QString Decode(QStringConverter::Encoding encoding, const QByteArray& bytes)
{
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    return decoder.decode(bytes);
}

QByteArray Encode(QStringConverter::Encoding encoding, const QString& text)
{
    QStringEncoder encoder(encoding, QStringConverter::Flag::Stateless);
    return encoder.encode(text);
}

// The marks are tried as UTF-8, then UTF-16 LE, then UTF-16 BE, and each mark is cut off before
// decoding. Bytes with no mark, an empty file included, go through the system code page.
TProfileText DecodeProfile(const QByteArray& bytes)
{
    if (bytes.startsWith(Utf8Bom))
        return {Decode(QStringConverter::Utf8, bytes.mid(Utf8Bom.size())), TProfileEncoding::Utf8};
    if (bytes.startsWith(Utf16LEBom))
        return {Decode(QStringConverter::Utf16LE, bytes.mid(Utf16LEBom.size())), TProfileEncoding::Utf16LE};
    if (bytes.startsWith(Utf16BEBom))
        return {Decode(QStringConverter::Utf16BE, bytes.mid(Utf16BEBom.size())), TProfileEncoding::Utf16BE};
    return {FromSystemCodePage(bytes), TProfileEncoding::SystemCodePage};
}

QByteArray EncodeProfile(const QString& text, TProfileEncoding encoding)
{
    switch (encoding) {
    case TProfileEncoding::Utf8: return Utf8Bom + Encode(QStringConverter::Utf8, text);
    case TProfileEncoding::Utf16LE: return Utf16LEBom + Encode(QStringConverter::Utf16LE, text);
    case TProfileEncoding::Utf16BE: return Utf16BEBom + Encode(QStringConverter::Utf16BE, text);
    case TProfileEncoding::SystemCodePage: break;
    }
    // SystemCodePage leaves the switch and is written with no byte-order mark.
    return ToSystemCodePage(text);
}
} // namespace

bool ReadProfileFile(const QString& fileName, TProfileText& profile, QString& error)
{
    QByteArray bytes;
    QString reason;
    if (!ReadFileBytes(fileName, bytes, reason)) {
        error = QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, reason);
        return false;
    }
    profile = DecodeProfile(bytes);
    return true;
}

bool WriteProfileFile(const QString& fileName, const TProfileText& profile, QString& error)
{
    const QStringList lines = SplitTextLines(profile.Text);
    // If SplitTextLines gives ["a", "b"], the text becomes "a\r\nb\r\n", so the last line also
    // ends in CR LF. An empty list writes an empty file.
    const QString text = lines.isEmpty() ? QString() : lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
    // Text the code page cannot hold would turn into '?': such a profile goes out as UTF-8.
    const bool fitsCodePage = FromSystemCodePage(ToSystemCodePage(text)) == text;
    // Only a code-page profile is switched; a profile read as UTF-8 or UTF-16 keeps its encoding.
    const TProfileEncoding encoding =
        profile.Encoding == TProfileEncoding::SystemCodePage && !fitsCodePage ? TProfileEncoding::Utf8 : profile.Encoding;
    // QSaveFile writes to a temporary file and replaces fileName only at commit, so a failed write
    // leaves the old profile as it was.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(EncodeProfile(text, encoding)) < 0 || !file.commit()) {
        error = QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, file.errorString());
        return false;
    }
    return true;
}

void ShowProfileError(const QString& error)
{
    ShowMsgBox(error, QStringLiteral(" BŁĄD !"), MB_OK | MB_ICONERROR);
}

// Only the first ":" splits the line, so "B1:Go|AT+RST" gives the definition "Go|AT+RST".
// FetchText takes the caption from its front, and what remains becomes the command text. Without a
// "|", the whole definition is both the caption and the single command.
std::optional<TCustomButtonDef> ParseCustomButtonLine(const QString& line)
{
    const qsizetype colon = line.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return std::nullopt;
    QString definition = line.mid(colon + 1).trimmed();
    if (definition.isEmpty())
        return std::nullopt;
    if (!definition.contains(QLatin1Char('|')))
        return TCustomButtonDef{definition, definition};
    const QString caption = FetchText(definition, QStringLiteral("|"));
    return TCustomButtonDef{caption, definition};
}

QStringList SplitCustomCommands(QString commands)
{
    QStringList result;
    // The loop stops once only spaces remain, so trailing spaces produce no empty last command. It
    // relies on FetchText shortening commands on each pass.
    while (!commands.trimmed().isEmpty())
        result.append(FetchText(commands, QStringLiteral("|")));
    return result;
}
