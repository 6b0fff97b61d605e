/*
 * Tests the conversion of Intel HEX text into a string of hex digits, and the upload bytes built
 * from those digits. Small helpers build each record with its checksum, so every case is written
 * as data. Parameterized suites check single lines with ParseHexLine and whole texts with
 * HexToImage. A randomized test compares HexToImage against objcopy run with a 0xFF gap fill. The
 * last group drives TXwBootload's file and stream readers and checks how WsadHEX, WsadBIN,
 * WsadLength and ReadError change together.
 */
#include "FirmwareImage.h"
#include "XwBootLoad.h"

#include <QBuffer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// One Intel HEX record with its checksum; data given as bytes.
QByteArray Record(int type, quint16 address, const QByteArray& data, bool lowerCase = false)
{
    // The checksum adds the count, the address high and low bytes, the type and every data byte
    // modulo 256, and the record ends with its two's complement, so all bytes sum to zero; for
    // end-of-file this is 0+0+0+1=1, negated to 0xFF, giving ":00000001FF".
    quint8 sum = quint8(data.size() + (address >> 8) + (address & 0xFF) + type);
    for (char c : data)
        sum += quint8(c);
    // ORing in 0x100 or 0x10000 and dropping the first digit pads each field to two or four
    // digits, e.g. 0x0A|0x100 gives "10a", then "0a"; the count is cast to quint8, so callers keep
    // data within 255 bytes.
    QByteArray line = ":" + QByteArray::number(quint8(data.size()) | 0x100, 16).mid(1)
        + QByteArray::number(address | 0x10000, 16).mid(1) + QByteArray::number(type | 0x100, 16).mid(1)
        + data.toHex() + QByteArray::number(quint8(-sum) | 0x100, 16).mid(1);
    // QByteArray::number writes lower case, so only the lowerCase cases keep it, to show that
    // parsers pass digits through as they stand.
    return lowerCase ? line : line.toUpper();
}

QByteArray Data(quint16 address, const QByteArray& bytes)
{
    return Record(0, address, bytes);
}

// Consecutive byte values from first on, e.g. Bytes(4, 8) is 08 09 0A 0B; values past 255 wrap in
// char.
QByteArray Bytes(int count, int first = 0)
{
    QByteArray bytes;
    for (int i = 0; i < count; ++i)
        bytes.append(char(first + i));
    return bytes;
}

// Expected images are written as upper-case hex digits, the form HexToImage returns for upper-case
// input.
QByteArray Upper(const QByteArray& bytes)
{
    return bytes.toHex().toUpper();
}

const QByteArray Eof = ":00000001FF";

// Every line, the last included, ends in CRLF; appending one more "\r\n" produces an empty last
// line.
QByteArray Lines(const QByteArrayList& lines)
{
    return lines.join("\r\n") + "\r\n";
}

// ---- one line -------------------------------------------------------------------

struct TLineCase {
    const char* name;
    QByteArray line;
    // The ParseHexLine return code expected for the line.
    int result;
    // What ParseHexLine appends to its output list: {} means nothing was appended, {""} means one
    // empty entry.
    QByteArrayList data;
};

// Lets gtest print a case by its name instead of dumping its bytes.
void PrintTo(const TLineCase& c, std::ostream* os)
{
    *os << c.name;
}

class ParseHexLineTest : public ::testing::TestWithParam<TLineCase> {};

TEST_P(ParseHexLineTest, ResultAndData)
{
    const TLineCase& c = GetParam();
    QByteArrayList data;
    // The output list starts empty, so the expected list has to account for everything the call
    // appends.
    EXPECT_EQ(ParseHexLine(c.line, data), c.result);
    EXPECT_EQ(data, c.data);
}

const QByteArray Good16 = Data(0x0100, Bytes(16));
// Replaces the last two characters, the checksum, with a fixed one; for Good16 the true checksum
// is 0x77 (16+1+0+0 plus 0..15 summing to 120 gives 137=0x89, negated 0x77), so "00" is wrong.
QByteArray WithChecksum(QByteArray line, const char* checksum)
{
    line.chop(2);
    return line + checksum;
}

// Address and start records parse as OK with nothing appended, and a bad or missing checksum still
// leaves the data digits appended; Good16.left(20) keeps 11 data digits, half a byte short of a
// full pair.
INSTANTIATE_TEST_SUITE_P(
    Records, ParseHexLineTest,
    ::testing::Values(
        TLineCase{"data", Good16, HEX_LINE_OK, {Upper(Bytes(16))}},
        TLineCase{"end_of_file", Eof, HEX_LINE_EOF, {}},
        TLineCase{"extended_segment", Record(2, 0, QByteArray::fromHex("1000")), HEX_LINE_OK, {}},
        TLineCase{"start_segment", Record(3, 0, QByteArray::fromHex("00001000")), HEX_LINE_OK, {}},
        TLineCase{"extended_linear", Record(4, 0, QByteArray::fromHex("0800")), HEX_LINE_OK, {}},
        TLineCase{"start_linear", Record(5, 0, QByteArray::fromHex("08000131")), HEX_LINE_OK, {}},
        TLineCase{"lower_case_kept", Record(0, 0xABCD, QByteArray::fromHex("abcdef"), true), HEX_LINE_OK, {"abcdef"}},
        TLineCase{"text_after_checksum", Good16 + "  ; note", HEX_LINE_OK, {Upper(Bytes(16))}},
        TLineCase{"no_colon", Good16.mid(1), HEX_LINE_NO_COLON, {}},
        TLineCase{"type_6_any_checksum", ":0000000600", HEX_LINE_BAD_TYPE, {}},
        TLineCase{"bad_checksum_keeps_data", WithChecksum(Good16, "00"), HEX_LINE_CHECKSUM, {Upper(Bytes(16))}},
        TLineCase{"bad_eof_checksum", ":00000001FE", HEX_LINE_CHECKSUM, {}},
        TLineCase{"empty", "", HEX_LINE_MALFORMED, {}},
        TLineCase{"colon_only", ":", HEX_LINE_MALFORMED, {}},
        TLineCase{"address_not_hex", ":10G00000", HEX_LINE_MALFORMED, {}},
        TLineCase{"data_pair_missing", Good16.left(20), HEX_LINE_MALFORMED, {}},
        TLineCase{"data_not_hex", ":0200000012ZZ00", HEX_LINE_MALFORMED, {}},
        TLineCase{"checksum_missing_keeps_data", Good16.left(Good16.size() - 2), HEX_LINE_MALFORMED, {Upper(Bytes(16))}},
        TLineCase{"empty_record_checksum_missing", ":00000000", HEX_LINE_MALFORMED, {""}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- whole texts ----------------------------------------------------------------

struct TTextCase {
    const char* name;
    QByteArray text;
    QByteArray image;   // empty: rejected
    QString reason = {}; // part of the reason given for a rejection
};

void PrintTo(const TTextCase& c, std::ostream* os)
{
    *os << c.name;
}

class HexToImageTest : public ::testing::TestWithParam<TTextCase> {};

TEST_P(HexToImageTest, Image)
{
    // Starts as "stale" so the test shows HexToImage overwrites the reason both ways: it clears it
    // on success and fills it on rejection.
    QString reason = QStringLiteral("stale");
    // An empty result is how rejection shows; the reason then has to contain the expected
    // fragment.
    EXPECT_EQ(HexToImage(GetParam().text, &reason), GetParam().image);
    if (GetParam().image.isEmpty())
        EXPECT_TRUE(reason.contains(GetParam().reason)) << reason.toStdString();
    else
        EXPECT_TRUE(reason.isEmpty()) << reason.toStdString();
}

// Traces: linear base 0 plus 0xFFF0..0xFFFF, then base 0x10000 plus 0 are contiguous, giving 32
// bytes; segment 0x0001 means base 0x10, so bytes 2..0xF fill with 14 0xFF bytes (28 'F' digits);
// linear 0x0110 puts the second record at 0x01100000, so the span is 17825792+4=17825796.
INSTANTIATE_TEST_SUITE_P(
    Files, HexToImageTest,
    ::testing::Values(
        TTextCase{"one_record", Lines({Data(0, Bytes(16)), Eof}), Upper(Bytes(16))},
        TTextCase{"records_joined", Lines({Data(0, Bytes(16)), Data(16, Bytes(16, 16)), Eof}), Upper(Bytes(32))},
        TTextCase{"starts_above_zero", Lines({Data(0x200, Bytes(4)), Data(0x204, Bytes(4, 4)), Eof}), Upper(Bytes(8))},
        TTextCase{"lf_only", Data(0, Bytes(4)) + "\n" + Eof + "\n", Upper(Bytes(4))},
        TTextCase{"cr_only", Data(0, Bytes(4)) + "\r" + Eof, Upper(Bytes(4))},
        TTextCase{"lower_case_kept", Lines({Record(0, 0, QByteArray::fromHex("abcd"), true), Eof}), "abcd"},
        TTextCase{"linear_segments_joined",
                  Lines({Record(4, 0, QByteArray::fromHex("0000")), Data(0xFFF0, Bytes(16)),
                         Record(4, 0, QByteArray::fromHex("0001")), Data(0x0000, Bytes(16, 16)), Eof}),
                  Upper(Bytes(32))},
        TTextCase{"only_eof", Lines({Eof}), "", "no data"},
        TTextCase{"no_eof", Lines({Data(0, Bytes(16))}), "", "no end-of-file record"},
        TTextCase{"two_eof", Lines({Data(0, Bytes(16)), Eof, Eof}), "", "2 end-of-file records"},
        TTextCase{"empty_line_inside", Lines({Data(0, Bytes(4)), "", Eof}), "", "line 2 is empty"},
        TTextCase{"blank_line_at_end", Lines({Data(0, Bytes(4)), Eof}) + "\r\n", "", "line 3 is empty"},
        TTextCase{"bad_checksum", Lines({WithChecksum(Data(0, Bytes(4)), "00"), Eof}), "", "line 1 has a wrong checksum"},
        TTextCase{"type_6", Lines({Data(0, Bytes(4)), ":0000000600", Eof}), "", "line 2 has the unknown record type 6"},
        // A bad line is not cancelled out by a second end-of-file record.
        TTextCase{"bad_line_and_two_eof", Lines({Data(0, Bytes(4)), "junk", Eof, Eof}), "", "line 2 does not begin with ':'"},
        TTextCase{"bad_checksum_and_four_eof", Lines({WithChecksum(Data(0, Bytes(4)), "00"), Eof, Eof, Eof, Eof}), "",
                  "line 1 has a wrong checksum"},
        // Records that leave a gap or run backwards land at their addresses.
        TTextCase{"gap_filled", Lines({Data(0, Bytes(4)), Data(8, Bytes(4, 8)), Eof}),
                  Upper(Bytes(4)) + "FFFFFFFF" + Upper(Bytes(4, 8))},
        TTextCase{"out_of_order", Lines({Data(4, Bytes(4, 4)), Data(0, Bytes(4)), Eof}), Upper(Bytes(8))},
        TTextCase{"segment_gap", Lines({Data(0, Bytes(2)), Record(2, 0, QByteArray::fromHex("0001")), Data(0, Bytes(2, 2)), Eof}),
                  Upper(Bytes(2)) + QByteArray(28, 'F') + Upper(Bytes(2, 2))},
        TTextCase{"overlap", Lines({Data(0, Bytes(8)), Data(4, Bytes(8)), Eof}), "", "records overlap at address 0x4"},
        // Data 17 MiB apart: not firmware for a bootloader of this kind.
        TTextCase{"span_over_16_mib",
                  Lines({Data(0, Bytes(4)), Record(4, 0, QByteArray::fromHex("0110")), Data(0, Bytes(4)), Eof}), "",
                  "the records span 17825796 bytes, more than 16 MiB"},
        TTextCase{"address_record_without_value", Lines({Data(0, Bytes(2)), Record(4, 0, QByteArray()), Eof}), "",
                  "line 2 is an address record without a two-byte address"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- against objcopy -------------------------------------------------------------

QByteArray ObjcopyImage(const QByteArray& hexText, const QTemporaryDir& dir)
{
    // Writes the text to a file, converts it with objcopy to raw binary with gaps filled by 0xFF,
    // and returns empty on any failure so the caller's assertion catches it.
    const QString in = dir.filePath(QStringLiteral("in.hex"));
    const QString out = dir.filePath(QStringLiteral("out.bin"));
    QFile file(in);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(hexText);
    file.close();
    // Removes output left by an earlier shape, so a failed run cannot return stale bytes.
    QFile::remove(out);
    QProcess objcopy;
    objcopy.start(QStringLiteral("objcopy"), {"-I", "ihex", "-O", "binary", "--gap-fill", "0xFF", in, out});
    // A run that exceeds 30 seconds or exits non-zero counts as a failure.
    if (!objcopy.waitForFinished(30000) || objcopy.exitCode() != 0)
        return {};
    QFile result(out);
    return result.open(QIODevice::ReadOnly) ? result.readAll() : QByteArray();
}

// Random records from base on; gapEvery > 0 leaves a gap after every so many records,
// shuffle reverses pairs of records.
QByteArray RandomHexFile(QRandomGenerator& random, quint32 base, int size, int recordLength, int gapEvery, bool shuffle)
{
    QByteArrayList records;
    quint32 address = base;
    // No address shifted right by 16 can equal 0xFFFFFFFF, so the first pass always emits an
    // extended linear record.
    quint32 linearBase = 0xFFFFFFFF;
    for (int done = 0, n = 0; done < size; ++n) {
        // An extended linear record is emitted each time the upper 16 bits of the address change,
        // including after a gap that crosses a 64 KiB boundary.
        if ((address >> 16) != linearBase) {
            linearBase = address >> 16;
            // The upper 16 bits are written as four digits, i.e. two bytes with the high byte
            // first.
            records.append(Record(4, 0, QByteArray::fromHex(QByteArray::number(linearBase | 0x10000, 16).mid(1))));
        }
        // The length is capped by the record size, the bytes still wanted and the distance to the
        // next 64 KiB boundary, so no record crosses one; from 0xFFE0 with 16-byte records, two
        // records reach 0x10000 and a new linear record follows.
        const int length = std::min({recordLength, size - done, int(0x10000 - (address & 0xFFFF))});
        QByteArray bytes;
        for (int i = 0; i < length; ++i)
            bytes.append(char(random.bounded(256)));
        records.append(Data(quint16(address), bytes));
        done += length;
        address += quint32(length);
        // n counts data records, so a gap of 1 to 40 bytes follows every gapEvery-th record; gap
        // bytes do not count toward size.
        if (gapEvery > 0 && n % gapEvery == gapEvery - 1)
            address += 1 + random.bounded(40);
    }
    // Swaps pairs from index 1 on, skipping any pair with an address record, so two data records
    // change order without leaving their 64 KiB segment.
    if (shuffle)
        for (qsizetype i = 1; i + 1 < records.size(); i += 2)
            if (!records[i].startsWith(":02000004") && !records[i + 1].startsWith(":02000004"))
                records.swapItemsAt(i, i + 1);
    records.append(Eof);
    return Lines(records);
}

TEST(HexToImageOracle, MatchesObjcopy)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A fixed seed makes every run produce the same files.
    QRandomGenerator random(20261216);
    struct TShape {
        quint32 base;
        int size;
        int recordLength;
        int gapEvery;
        bool shuffle;
    };
    // The shapes cover a single byte, a 64 KiB crossing from 0xFF00, 70000 bytes in 255-byte
    // records over several segments, gaps, and swapped records.
    const TShape shapes[] = {
        {0, 1, 16, 0, false},          {0, 4096, 16, 0, false},   {0x100, 777, 32, 0, false},
        {0xFF00, 1024, 32, 0, false},  {0x1F000, 70000, 255, 0, false},
        {0, 3000, 16, 5, false},       {0x400, 2000, 32, 3, true}, {0xFFE0, 600, 16, 0, true},
    };
    for (const TShape& shape : shapes) {
        const QByteArray text = RandomHexFile(random, shape.base, shape.size, shape.recordLength, shape.gapEvery, shape.shuffle);
        const QByteArray expected = ObjcopyImage(text, dir);
        ASSERT_FALSE(expected.isEmpty()) << "objcopy failed";
        // HexToImage returns digits, so they are decoded before the comparison with objcopy's raw
        // bytes.
        EXPECT_EQ(QByteArray::fromHex(HexToImage(text)), expected)
            << "base " << shape.base << " size " << shape.size << " gaps " << shape.gapEvery;
    }
}

// ---- the bytes sent --------------------------------------------------------------

TEST(BuildUploadImage, BinaryWinsOverDigits)
{
    QString error;
    // A non-empty binary is returned as it stands and the digits are ignored.
    EXPECT_EQ(BuildUploadImage("\x01\x02", "FFFF", error), QByteArray("\x01\x02"));
}

TEST(BuildUploadImage, DigitsOfEitherCaseAndAnOddLastDigit)
{
    QString error;
    EXPECT_EQ(BuildUploadImage({}, "0aFf", error), QByteArray::fromHex("0aff"));
    // A lone last digit becomes a byte of its own: "ABC" gives AB 0C.
    EXPECT_EQ(BuildUploadImage({}, "ABC", error), QByteArray::fromHex("AB0C"));
    // With both inputs empty, the result is an empty array, not a missing value.
    EXPECT_EQ(BuildUploadImage({}, {}, error), QByteArray());
}

TEST(BuildUploadImage, NonHexPairIsAnError)
{
    QString error;
    // A non-hex pair yields no value, and the error names the pair.
    EXPECT_FALSE(BuildUploadImage({}, "00G1", error).has_value());
    EXPECT_TRUE(error.contains(QStringLiteral("G1"))) << error.toStdString();
}

TEST(PadToPages, FillsTheLastPageWithFF)
{
    // 300 bytes in 128-byte pages round up to 3 pages, 384 bytes, with 84 bytes of 0xFF; an exact
    // multiple and empty input stay as they are.
    const QByteArray padded = PadToPages(QByteArray(300, 'x'), 128);
    ASSERT_EQ(padded.size(), 384);
    EXPECT_EQ(padded.mid(300), QByteArray(84, char(0xFF)));
    EXPECT_EQ(PadToPages(QByteArray(256, 'x'), 128).size(), 256);
    EXPECT_TRUE(PadToPages({}, 128).isEmpty());
}

// ---- files and streams on the component -----------------------------------------

class ImageFilesTest : public ::testing::Test {
protected:
    // The QFile closes when it goes out of scope at return, so the bytes are on disk before the
    // path is used.
    QString Write(const QString& name, const QByteArray& bytes)
    {
        const QString path = FDir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    QTemporaryDir FDir;
    QObject FOwner;
    // FOwner is the parent, so the component is deleted along with the fixture.
    TXwBootload* FBoot = new TXwBootload(&FOwner);
};

TEST_F(ImageFilesTest, HexFileGivesDigitsAndLength)
{
    // Set beforehand to show that reading a hex file clears the binary image.
    FBoot->SetWsadBIN("old");
    EXPECT_TRUE(FBoot->ReadHexFromFile(Write("a.hex", Lines({Data(0, Bytes(16)), Eof}))));
    EXPECT_EQ(FBoot->WsadHEX(), Upper(Bytes(16)));
    // The length counts bytes (16), not digits (32).
    EXPECT_EQ(FBoot->WsadLength, 16);
    EXPECT_TRUE(FBoot->WsadBIN().isEmpty());
}

TEST_F(ImageFilesTest, Utf16HexFileReadsAlike)
{
    const QString text = QString::fromLatin1(Lines({Data(0, Bytes(8)), Eof}));
    // UTF-16LE with a byte-order mark, so the reader has to recognise the encoding to get the same
    // digits.
    QStringEncoder encoder(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    const QByteArray bytes = encoder.encode(text);
    EXPECT_TRUE(FBoot->ReadHexFromFile(Write("u.hex", bytes)));
    EXPECT_EQ(FBoot->WsadHEX(), Upper(Bytes(8)));
}

// A rejected file is a failed reading, with its reason, and leaves no image behind.
TEST_F(ImageFilesTest, RejectedHexFileFailsWithItsReason)
{
    // Preset so the test shows that rejected content clears both the image and the length.
    FBoot->SetWsadHEX("AA");
    FBoot->WsadLength = 1;
    EXPECT_FALSE(FBoot->ReadHexFromFile(Write("bad.hex", Lines({Data(0, Bytes(16))}))));
    EXPECT_EQ(FBoot->ReadError(), QStringLiteral("no end-of-file record"));
    EXPECT_TRUE(FBoot->WsadHEX().isEmpty());
    EXPECT_EQ(FBoot->WsadLength, 0);

    EXPECT_TRUE(FBoot->ReadHexFromFile(Write("good.hex", Lines({Data(0, Bytes(4)), Eof}))));
    EXPECT_TRUE(FBoot->ReadError().isEmpty());
    // A file that cannot be opened also fails, and its name appears in ReadError.
    EXPECT_FALSE(FBoot->ReadHexFromFile(FDir.filePath("none.hex")));
    EXPECT_TRUE(FBoot->ReadError().contains(QStringLiteral("none.hex")));
}

TEST_F(ImageFilesTest, MissingFilesChangeNothing)
{
    FBoot->SetWsadHEX("AA");
    FBoot->WsadLength = 1;
    // Unlike rejected content, a missing file leaves the earlier image and length untouched.
    EXPECT_FALSE(FBoot->ReadHexFromFile(FDir.filePath("none.hex")));
    EXPECT_FALSE(FBoot->ReadBinFromFile(FDir.filePath("none.bin")));
    EXPECT_EQ(FBoot->WsadHEX(), QByteArray("AA"));
    EXPECT_EQ(FBoot->WsadLength, 1);
}

TEST_F(ImageFilesTest, BinFileKeepsBytesAndEmptyFileIsEmpty)
{
    const QByteArray bytes("\x00\xFF\x80\r\n\x9A", 6);
    EXPECT_TRUE(FBoot->ReadBinFromFile(Write("a.bin", bytes)));
    EXPECT_EQ(FBoot->WsadBIN(), bytes);
    EXPECT_EQ(FBoot->WsadLength, 6);

    FBoot->SetWsadHEX("AA");
    // An empty binary file reads as success, and it clears the hex image and sets the length to 0.
    EXPECT_TRUE(FBoot->ReadBinFromFile(Write("empty.bin", {})));
    EXPECT_TRUE(FBoot->WsadBIN().isEmpty());
    EXPECT_TRUE(FBoot->WsadHEX().isEmpty());
    EXPECT_EQ(FBoot->WsadLength, 0);
}

TEST_F(ImageFilesTest, StreamsAreReadFromTheirStart)
{
    QBuffer hex;
    hex.setData(Lines({Data(0, Bytes(4)), Eof}));
    hex.open(QIODevice::ReadOnly);
    // Positioned at the end to show the loader reads from the start anyway.
    hex.seek(hex.size());
    // LoadHEXfromStream leaves WsadLength as it finds it, so the 7 survives.
    FBoot->WsadLength = 7;
    FBoot->LoadHEXfromStream(&hex);
    EXPECT_EQ(FBoot->WsadHEX(), Upper(Bytes(4)));
    EXPECT_EQ(FBoot->WsadLength, 7);

    QBuffer bin;
    bin.setData(QByteArray("\x00\xFE\x01", 3));
    bin.open(QIODevice::ReadOnly);
    bin.seek(2);
    FBoot->LoadBINfromStream(&bin);
    EXPECT_EQ(FBoot->WsadBIN(), QByteArray("\x00\xFE\x01", 3));
    // Loading a binary stream clears the hex image.
    EXPECT_TRUE(FBoot->WsadHEX().isEmpty());

    // StreamToString reads the whole buffer even though earlier reads moved its position; a null
    // stream gives an empty string.
    EXPECT_EQ(FBoot->StreamToString(&hex), QString::fromLatin1(hex.data()));
    EXPECT_TRUE(FBoot->StreamToString(nullptr).isEmpty());
}

} // namespace
