/*
 * Turns Intel HEX text into the data's hex digits and those digits into the bytes to upload, and
 * reads files and streams as text or bytes. ReadHexRecord checks a single line. ReadHexImage runs
 * it over every line, adds the last type 2 or 4 base to each data record's address and demands
 * exactly one end-of-file record, then LayOutRecords joins or places the records. HexToImage hands
 * out the result, or empty with a reason. BuildUploadImage turns digits into bytes and PadToPages
 * fills the last page with FF.
 */
#include "FirmwareImage.h"

#include "Codepage.h"
#include "TextLines.h"

#include <QFile>
#include <QIODevice>
#include <QStringConverter>
#include <QStringDecoder>
#include <algorithm>

namespace {

// A file whose records span more than this is not firmware for a bootloader of this kind.
constexpr qint64 MaxPlacedImageBytes = 16 * 1024 * 1024;
// Read size per call; reading stops at the first empty block, which comes at the stream's end or
// on a read error.
constexpr qint64 StreamBlockBytes = 1024 * 1024;

// Both letter cases count; -1 marks any other character.
int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The value of `digits` hexadecimal digits at index pos, or -1 when missing or not hex.
int ReadHex(const QByteArray& line, qsizetype pos, int digits)
{
    // A line cut short gives -1 instead of a read past its end: ReadHex(":10", 3, 4) needs
    // characters up to index 6, but the line holds only 3.
    if (pos + digits > line.size())
        return -1;
    int value = 0;
    for (int i = 0; i < digits; ++i) {
        const int d = HexDigitValue(line[pos + i]);
        if (d < 0)
            return -1;
        // Every call here asks for at most four digits, so the value stays within 0xFFFF.
        value = value * 16 + d;
    }
    return value;
}

// A data record at its full address (base plus its 16-bit one), with its digits two per byte.
struct TPlacedRecord {
    qint64 Address;
    QByteArray Digits;
};

QString Hex(qint64 value)
{
    return QStringLiteral("0x") + QString::number(value, 16).toUpper();
}

// Joins records as written when each starts where the one before ended; otherwise lays
// them out by address. Overlapping data has no single meaning and rejects the file, as
// does a span no bootloader of this kind could take. nullopt with the reason then.
std::optional<QByteArray> LayOutRecords(QList<TPlacedRecord> records, QString& reason)
{
    // One past the record's last byte: a record at 0x100 with 32 digits ends at 0x110.
    const auto end = [](const TPlacedRecord& r) { return r.Address + r.Digits.size() / 2; };
    const auto tooLarge = [&reason](qint64 span) {
        reason = QStringLiteral("the records span %1 bytes, more than %2 MiB").arg(span).arg(MaxPlacedImageBytes >> 20);
        return std::nullopt;
    };
    // Compared in file order, so a file whose records follow each other is taken as written;
    // records is never empty here, because ReadHexImage rejects a file without data.
    bool contiguous = true;
    for (qsizetype i = 1; i < records.size() && contiguous; ++i)
        contiguous = records[i].Address == end(records[i - 1]);
    if (contiguous) {
        const qint64 span = end(records.last()) - records.first().Address;
        if (span > MaxPlacedImageBytes)
            return tooLarge(span);
        QByteArray joined;
        for (const auto& record : records)
            joined += record.Digits;
        return joined;
    }

    // The stable sort leaves equal addresses in file order, and the loop below then rejects them,
    // since every record holds data.
    std::stable_sort(records.begin(), records.end(),
                     [](const TPlacedRecord& a, const TPlacedRecord& b) { return a.Address < b.Address; });
    const qint64 low = records.first().Address;
    qint64 high = low;
    for (const auto& record : records) {
        // A record at 0x100 of 16 bytes raises high to 0x110; a record that starts at 0x108 falls
        // below it and rejects the file.
        if (record.Address < high) {
            reason = QStringLiteral("records overlap at address %1").arg(Hex(record.Address));
            return std::nullopt;
        }
        high = end(record);
    }
    if (high - low > MaxPlacedImageBytes)
        return tooLarge(high - low);
    // The span check above comes first, so no image of more than 16 MiB is allocated. Records of
    // two bytes each at 0x0 and 0x4 give 12 digits, with bytes 2 and 3 left as FF.
    QByteArray digits(2 * (high - low), 'F');
    for (const auto& record : records)
        digits.replace(2 * (record.Address - low), record.Digits.size(), record.Digits);
    return digits;
}

QString LineError(int line, int result, int type)
{
    switch (result) {
    case HEX_LINE_NO_COLON: return QStringLiteral("line %1 does not begin with ':'").arg(line);
    case HEX_LINE_BAD_TYPE: return QStringLiteral("line %1 has the unknown record type %2").arg(line).arg(type);
    case HEX_LINE_CHECKSUM: return QStringLiteral("line %1 has a wrong checksum").arg(line);
    default: return QStringLiteral("line %1 is empty, or a field is missing or not hexadecimal").arg(line);
    }
}

std::optional<QByteArray> ReadHexImage(const QByteArray& text, QString& reason)
{
    QList<TPlacedRecord> records;
    // Type 2 sets base to its value times 16 and type 4 to its value times 65536; the base holds
    // for every later data record.
    qint64 base = 0;
    int endRecords = 0;
    int number = 0;
    // Lines count from 1 in the messages; an empty line inside the text is a line of its own and
    // rejects the file as malformed.
    for (const QByteArray& line : SplitTextLines(text)) {
        ++number;
        const THexRecord record = ReadHexRecord(line);
        if (record.Result < 0) {
            reason = LineError(number, record.Result, record.Type);
            return std::nullopt;
        }
        switch (record.Type) {
        case 0:
            // Records without data are dropped, so LayOutRecords sees only records of one byte or
            // more.
            if (!record.Digits.isEmpty())
                records.append({base + record.Address, record.Digits});
            break;
        // Lines after the end-of-file record are still checked, and a second end-of-file record
        // rejects the file below.
        case 1: ++endRecords; break;
        case 2:
        case 4:
            // "0001" in a type 4 record gives base 0x10000, and so does "1000" in a type 2 record.
            if (record.Digits.size() != 4) {
                reason = QStringLiteral("line %1 is an address record without a two-byte address").arg(number);
                return std::nullopt;
            }
            base = qint64(ReadHex(record.Digits, 0, 4)) << (record.Type == 2 ? 4 : 16);
            break;
        default: break; // start addresses mean nothing to a page upload
        }
    }
    if (endRecords != 1) {
        reason = endRecords == 0 ? QStringLiteral("no end-of-file record")
                                 : QStringLiteral("%1 end-of-file records").arg(endRecords);
        return std::nullopt;
    }
    if (records.isEmpty()) {
        reason = QStringLiteral("no data");
        return std::nullopt;
    }
    return LayOutRecords(records, reason);
}

} // namespace

// Fields by position: ':' at 0, count at 1, address at 3, type at 7, data from 9, then the
// checksum; characters after the checksum are not looked at.
THexRecord ReadHexRecord(const QByteArray& line)
{
    THexRecord record;
    // An empty line keeps the default HEX_LINE_MALFORMED.
    if (line.isEmpty())
        return record;
    if (line[0] != ':') {
        record.Result = HEX_LINE_NO_COLON;
        return record;
    }
    const int count = ReadHex(line, 1, 2);
    const int address = ReadHex(line, 3, 4);
    const int type = ReadHex(line, 7, 2);
    if (count < 0 || address < 0 || type < 0)
        return record;
    // Type and address are set before the type check, so LineError can name the unknown type.
    record.Type = type;
    record.Address = quint16(address);
    if (type > 5) {
        record.Result = HEX_LINE_BAD_TYPE;
        return record;
    }
    // The sum of every byte of the record; the address counts as its two bytes.
    unsigned sum = unsigned(count) + (address & 0xFF) + (address >> 8) + unsigned(type);
    qsizetype checksumPos = 9;
    // An end-of-file record's data is not read: its checksum is taken at position 9, whatever its
    // count says.
    if (type != 1) {
        QByteArray digits;
        for (int i = 0; i < count; ++i) {
            const int value = ReadHex(line, 9 + 2 * i, 2);
            if (value < 0)
                return record;
            sum += unsigned(value);
            digits += line.mid(9 + 2 * i, 2);
        }
        record.Digits = digits;
        // Set before the checksum is read, so ParseHexLine passes on the data of a record whose
        // checksum is wrong or missing.
        record.DigitsRead = true;
        checksumPos = 9 + 2 * count;
    }
    const int checksum = ReadHex(line, checksumPos, 2);
    if (checksum < 0)
        return record;
    // The checksum makes the low byte of the total zero: ":00000001FF" sums to 1 + 0xFF = 0x100
    // and is a good end-of-file record.
    if (((sum + unsigned(checksum)) & 0xFF) != 0)
        record.Result = HEX_LINE_CHECKSUM;
    else
        record.Result = type == 1 ? HEX_LINE_EOF : HEX_LINE_OK;
    return record;
}

int ParseHexLine(const QByteArray& line, QByteArrayList& data)
{
    const THexRecord record = ReadHexRecord(line);
    // A data record of count 0 appends an empty entry.
    if (record.Type == 0 && record.DigitsRead)
        data.append(record.Digits);
    return record.Result;
}

QByteArray HexToImage(const QByteArray& text, QString* reason)
{
    QString why;
    const std::optional<QByteArray> image = ReadHexImage(text, why);
    // reason is always overwritten, with an empty text when the file was taken.
    if (reason)
        *reason = why;
    return image.value_or(QByteArray());
}

std::optional<QByteArray> ReadTextFileAsSystemText(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    QString text;
    // Only data that shows its encoding, such as by a byte-order mark, is decoded that way; the
    // rest is taken as the system code page.
    if (const auto encoding = QStringConverter::encodingForData(bytes)) {
        QStringDecoder decoder(*encoding);
        text = decoder.decode(bytes);
    } else {
        text = FromSystemCodePage(bytes);
    }
    QByteArray joined;
    for (const QByteArray& line : SplitTextLines(ToSystemCodePage(text)))
        joined += line + "\r\n";
    return joined;
}

QByteArray ReadWholeStream(QIODevice* stream)
{
    QByteArray content;
    if (!stream)
        return content;
    // Reading starts at the device's start, wherever it was left.
    stream->seek(0);
    for (;;) {
        const QByteArray block = stream->read(StreamBlockBytes);
        if (block.isEmpty())
            break;
        content += block;
    }
    return content;
}

QString StreamToString(QIODevice* stream)
{
    return FromSystemCodePage(ReadWholeStream(stream));
}

std::optional<QByteArray> BuildUploadImage(const QByteArray& bin, const QByteArray& hex, QString& error)
{
    // A non-empty bin is used as it is, and hex is not looked at.
    if (!bin.isEmpty())
        return bin;
    QByteArray image;
    image.reserve(hex.size() / 2 + 1);
    for (qsizetype pos = 0; pos < hex.size(); pos += 2) {
        // "ABC" gives 0xAB, then 0x0C from the single last digit.
        const int digits = pos + 1 < hex.size() ? 2 : 1;
        const int value = ReadHex(hex, pos, digits);
        if (value < 0) {
            error = QStringLiteral("'%1' is not a valid hexadecimal value").arg(QString::fromLatin1(hex.mid(pos, digits)));
            return std::nullopt;
        }
        image.append(char(value));
    }
    return image;
}

QByteArray PadToPages(QByteArray image, int pageSize)
{
    // A page size of zero or less leaves the image as it is; 300 bytes in 128-byte pages get 84 FF
    // bytes, making 384.
    if (pageSize > 0 && image.size() % pageSize != 0)
        image.append(QByteArray(pageSize - image.size() % pageSize, char(0xFF)));
    return image;
}
