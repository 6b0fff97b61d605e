/*
 * Reads and writes the text files of the tool windows. ReadFileBytes brings in raw bytes.
 * DecodeTextFile picks the encoding from a byte-order mark, then a strict UTF-8 check, then the
 * system code page, and keeps it in TTextFile so EncodeTextLines can write the file back the same
 * way. Script and profile reads are capped at MaxScriptFileBytes. The Chosen variants wrap the
 * plain readers and turn their error text into an error box, while the plain readers only fill the
 * error string for their caller.
 */
#include "TextFiles.h"

#include "Codepage.h"
#include "Dialogs.h"
#include "XwTools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

QString DefaultFileFolder()
{
#ifdef Q_OS_WIN
    return QStringLiteral("c:\\");
#else
    return QDir::homePath();
#endif
}

namespace {

struct TByteOrderMark {
    TTextEncoding Encoding;
    QStringConverter::Encoding Converter;
    QByteArray Bytes;
};

// Shared by both directions: decoding tests the file start against each Bytes, and encoding writes
// the Bytes of the entry whose Encoding matches. No mark begins another, so the order of the tests
// does not change the result.
const TByteOrderMark ByteOrderMarks[] = {
    {TTextEncoding::Utf8Bom, QStringConverter::Utf8, QByteArray("\xEF\xBB\xBF")},
    {TTextEncoding::Utf16LE, QStringConverter::Utf16LE, QByteArray("\xFF\xFE")},
    {TTextEncoding::Utf16BE, QStringConverter::Utf16BE, QByteArray("\xFE\xFF")},
};

} // namespace

TTextFile DecodeTextFile(const QByteArray& bytes)
{
    for (const TByteOrderMark& mark : ByteOrderMarks) {
        if (bytes.startsWith(mark.Bytes)) {
            // The mark is gone with the slice: a U+FEFF after it is the file's own text.
            QStringDecoder decoder(mark.Converter,
                                   QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
            return {decoder.decode(QByteArrayView(bytes).sliced(mark.Bytes.size())), mark.Encoding};
        }
    }
    // Without a mark, a strict UTF-8 pass decides. Plain ASCII decodes without error and is
    // reported as Utf8. Any invalid sequence, such as a lone 0xE9 byte, sets hasError and sends
    // all the bytes to the code page instead.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return {text, TTextEncoding::Utf8};
    return {FromSystemCodePage(bytes), TTextEncoding::SystemCodePage};
}

QString DecodeText(const QByteArray& bytes)
{
    return DecodeTextFile(bytes).Text;
}

QByteArray EncodeTextLines(const QStringList& lines, TTextEncoding encoding)
{
    QString text;
    for (const QString& line : lines)
        text += line + QStringLiteral("\r\n");
    // The code page is kept only when a round trip gives back the identical text; a single
    // character the code page lacks sends the whole file out as UTF-8 with a mark.
    if (encoding == TTextEncoding::SystemCodePage) {
        const QByteArray bytes = ToSystemCodePage(text);
        if (FromSystemCodePage(bytes) == text)
            return bytes;
        encoding = TTextEncoding::Utf8Bom; // the code page would turn some letters into '?'
    }
    // Plain Utf8 gets no mark, so a file read without one is written back without one.
    if (encoding == TTextEncoding::Utf8)
        return text.toUtf8();
    for (const TByteOrderMark& mark : ByteOrderMarks) {
        if (mark.Encoding == encoding) {
            QStringEncoder encoder(mark.Converter, QStringConverter::Flag::Stateless);
            return mark.Bytes + QByteArray(encoder.encode(text));
        }
    }
    return {};
}

bool WriteTextLines(const QString& path, const QStringList& lines, TTextEncoding encoding, QString& error)
{
    const QByteArray bytes = EncodeTextLines(lines, encoding);
    // QSaveFile replaces path only on commit, so a failed open or short write leaves the old file
    // as it was; the short-circuit keeps commit from running after either failure.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        error = file.errorString();
        return false;
    }
    return true;
}

bool ReadFileBytes(const QString& path, QByteArray& bytes, QString& error, qint64 maxBytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
        return false;
    }
    // A negative limit reads everything; otherwise read stops at maxBytes. An empty result alone
    // is no failure: only the device error below tells a failed read from an empty file.
    bytes = maxBytes < 0 ? file.readAll() : file.read(maxBytes);
    if (file.error() != QFileDevice::NoError) {
        error = file.errorString();
        return false;
    }
    return true;
}

namespace {

const QString ErrorCaption = QStringLiteral(" BŁĄD !");

QString CannotOpenMessage(const QString& path, const QString& reason)
{
    return QStringLiteral("Cannot open file \"%1\". %2").arg(QDir::toNativeSeparators(path), reason);
}

QString TooLargeMessage(const QString& path)
{
    return QStringLiteral("File \"%1\" is too large for a script or profile (over %2).")
        .arg(QDir::toNativeSeparators(path), QLocale::c().formattedDataSize(MaxScriptFileBytes, 0));
}

void ShowFileError(const QString& message)
{
    ShowMsgBox(message, ErrorCaption, MB_ICONERROR);
}

} // namespace

bool ReadChosenFile(const QString& path, QByteArray& bytes)
{
    QString error;
    if (ReadFileBytes(path, bytes, error))
        return true;
    ShowFileError(CannotOpenMessage(path, error));
    return false;
}

bool ReadScriptFile(const QString& path, TTextFile& file, QString& error)
{
    // A byte past the limit tells a file too large, also one that grows meanwhile or a device
    // that tells no size, without reading the rest of it.
    QByteArray bytes;
    QString reason;
    if (!ReadFileBytes(path, bytes, reason, MaxScriptFileBytes + 1)) {
        error = CannotOpenMessage(path, reason);
        return false;
    }
    // With the 2 MiB limit, a file of exactly 2097152 bytes passes and one of 2097153 bytes is
    // refused.
    if (bytes.size() > MaxScriptFileBytes) {
        error = TooLargeMessage(path);
        return false;
    }
    file = DecodeTextFile(bytes);
    return true;
}

bool ReadChosenScriptFile(const QString& path, TTextFile& file)
{
    QString error;
    if (ReadScriptFile(path, file, error))
        return true;
    ShowFileError(error);
    return false;
}

bool RefuseLargeScriptFile(const QString& path)
{
    // Only the size the file system reports is checked, with nothing read; a missing file reports
    // 0 and passes here, leaving its error to the later read.
    if (QFileInfo(path).size() <= MaxScriptFileBytes)
        return false;
    ShowFileError(TooLargeMessage(path));
    return true;
}

QString FolderOf(const QString& path)
{
    // absolutePath drops the file name and resolves a relative path against the current directory,
    // e.g. /home/u/a.txt gives /home/u/ before the separators are made native.
    return QDir::toNativeSeparators(QFileInfo(path).absolutePath() + QLatin1Char('/'));
}
