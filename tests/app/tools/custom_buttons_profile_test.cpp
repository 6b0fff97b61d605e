/*
 * Checks the custom-button profile helpers. ParseCustomButtonLine takes the text after a line's
 * first colon and gives a caption and a command string: the part before the first bar is the
 * caption and the rest is the commands, or the whole text is both when there is no bar.
 * SplitCustomCommands cuts that command string into trimmed commands. ReadProfileFile and
 * WriteProfileFile load and save a TTextFile, keeping the encoding found on read so a save gives
 * back the same bytes. Each file test works in its own QTemporaryDir.
 */
#include "CustomProfile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>
#include <ostream>

namespace {

// A nullopt expectation means the line must be refused.
struct LineCase {
    const char* line;
    std::optional<TCustomButtonDef> expected;
};

// Lets gtest show the line itself when a case fails.
void PrintTo(const LineCase& c, std::ostream* os)
{
    *os << c.line;
}

class ButtonLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(ButtonLineTest, DefinesCaptionAndCommands)
{
    const std::optional<TCustomButtonDef> got = ParseCustomButtonLine(QString::fromUtf8(GetParam().line));
    // Presence is checked first; a refused line ends the test with nothing more to compare.
    ASSERT_EQ(got.has_value(), GetParam().expected.has_value());
    if (!got)
        return;
    EXPECT_EQ(got->Caption, GetParam().expected->Caption);
    EXPECT_EQ(got->Commands, GetParam().expected->Commands);
}

// No bar gives the same text as caption and commands, a trailing bar alone gives no commands, and
// a line with no colon or only blanks after it is refused.
INSTANTIATE_TEST_SUITE_P(
    Lines, ButtonLineTest,
    ::testing::Values(LineCase{"button4:AT+CIFSR", TCustomButtonDef{"AT+CIFSR", "AT+CIFSR"}},
                      LineCase{"button1:  AT+CWMODE?  ", TCustomButtonDef{"AT+CWMODE?", "AT+CWMODE?"}},
                      LineCase{"button3:myCFG_01|AT+CIPSTA?|AT+CWMODE|AT+CWAUTOCONN?",
                               TCustomButtonDef{"myCFG_01", "AT+CIPSTA?|AT+CWMODE|AT+CWAUTOCONN?"}},
                      LineCase{"b4: Reset | AT+RST | AT |", TCustomButtonDef{"Reset", "AT+RST | AT |"}},
                      LineCase{"x:Nothing|", TCustomButtonDef{"Nothing", ""}},
                      // Only the first ":" ends the label.
                      LineCase{"button1:AT+CIPSTART=\"UDP\",\"1.2.3.4\":8",
                               TCustomButtonDef{"AT+CIPSTART=\"UDP\",\"1.2.3.4\":8", "AT+CIPSTART=\"UDP\",\"1.2.3.4\":8"}},
                      LineCase{"button2:", std::nullopt},
                      LineCase{"button2: \t ", std::nullopt},
                      LineCase{"AT+RST", std::nullopt},
                      LineCase{"", std::nullopt}));

TEST(CustomCommandsTest, SplitAtEveryBarWithSpacesCut)
{
    // A final bar leaves no empty command at the end, while two bars in a row keep one in the
    // middle.
    EXPECT_EQ(SplitCustomCommands(QStringLiteral("AT+RST | AT |")), QStringList({"AT+RST", "AT"}));
    EXPECT_EQ(SplitCustomCommands(QStringLiteral("AT+CIFSR")), QStringList({"AT+CIFSR"}));
    // Two bars in a row give an empty command, which sends only the line end.
    EXPECT_EQ(SplitCustomCommands(QStringLiteral("AT+GMR||AT")), QStringList({"AT+GMR", "", "AT"}));
    EXPECT_TRUE(SplitCustomCommands(QString()).isEmpty());
    EXPECT_TRUE(SplitCustomCommands(QStringLiteral("   ")).isEmpty());
}

class ProfileFileTest : public ::testing::Test {
protected:
    QString Path(const char* name) const { return Dir.filePath(QString::fromLatin1(name)); }

    // Gives an empty array when the file cannot be opened, so a missing file compares as empty.
    static QByteArray Bytes(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    static void WriteBytes(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        // ASSERT in a void helper ends only the helper; the test goes on after a failed open.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QTemporaryDir Dir;
};

struct EncodingCase {
    TTextEncoding Encoding;
    // The UTF-16 literals take an explicit length because their zero bytes would otherwise end the
    // string.
    QByteArray Bytes; // of "ż:ó\r\n"
};

// Whatever a profile was read in, it is written back in: a load and a save change no byte.
TEST_F(ProfileFileTest, WritesAndReadsBackEveryEncoding)
{
    // Written with a bare LF and read back with CR LF: the save ends every line in CR LF.
    const QString text = QStringLiteral("ż:ó\n");
    const QList<EncodingCase> cases{
        {TTextEncoding::SystemCodePage, QByteArray("\xBF:\xF3\r\n")},
        {TTextEncoding::Utf8, QByteArray("\xC5\xBC:\xC3\xB3\r\n")},
        {TTextEncoding::Utf8Bom, QByteArray("\xEF\xBB\xBF\xC5\xBC:\xC3\xB3\r\n")},
        {TTextEncoding::Utf16LE, QByteArray("\xFF\xFE\x7C\x01:\x00\xF3\x00\r\x00\n\x00", 12)},
        {TTextEncoding::Utf16BE, QByteArray("\xFE\xFF\x01\x7C\x00:\x00\xF3\x00\r\x00\n", 12)},
    };
    for (const EncodingCase& c : cases) {
        const QString path = Path("profile.txt");
        QString error;
        // Write, read, write again: the second write must give the same bytes as the first.
        ASSERT_TRUE(WriteProfileFile(path, {text, c.Encoding}, error)) << error.toStdString();
        EXPECT_EQ(Bytes(path), c.Bytes) << int(c.Encoding);
        TTextFile read;
        ASSERT_TRUE(ReadProfileFile(path, read, error));
        EXPECT_EQ(read.Text, QStringLiteral("ż:ó\r\n")) << int(c.Encoding);
        EXPECT_EQ(read.Encoding, c.Encoding);
        ASSERT_TRUE(WriteProfileFile(path, read, error));
        EXPECT_EQ(Bytes(path), c.Bytes) << int(c.Encoding);
    }
}

// Only the mark that chose the encoding goes: a second one is a U+FEFF of the text, and a
// load and a save keep it.
TEST_F(ProfileFileTest, MarkAfterTheMarkIsText)
{
    const QList<EncodingCase> cases{
        {TTextEncoding::Utf8Bom, QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF" "1:AT\r\n")},
        {TTextEncoding::Utf16LE, QByteArray("\xFF\xFE\xFF\xFE" "1\0:\0A\0T\0\r\0\n\0", 16)},
        {TTextEncoding::Utf16BE, QByteArray("\xFE\xFF\xFE\xFF\0" "1\0:\0A\0T\0\r\0\n", 16)},
    };
    for (const EncodingCase& c : cases) {
        const QString path = Path("marks.txt");
        WriteBytes(path, c.Bytes);
        TTextFile read;
        QString error;
        ASSERT_TRUE(ReadProfileFile(path, read, error)) << error.toStdString();
        EXPECT_EQ(read.Text, QChar(0xFEFF) + QStringLiteral("1:AT\r\n")) << int(c.Encoding);
        EXPECT_EQ(read.Encoding, c.Encoding);
        ASSERT_TRUE(WriteProfileFile(path, read, error));
        EXPECT_EQ(Bytes(path), c.Bytes) << int(c.Encoding);
    }
}

// Without a byte-order mark, text that is valid UTF-8 is UTF-8 (what editors save today);
// anything else is Windows-1250.
TEST_F(ProfileFileTest, FileWithoutMarkIsUtf8WhenItCanBe)
{
    const struct {
        QByteArray Bytes;
        QString Text;
        TTextEncoding Encoding;
    } cases[] = {
        {"1:Temp \xC2\xB0" "C\n", QStringLiteral("1:Temp °C\n"), TTextEncoding::Utf8},
        {"1:Temp \xB0" "C\n", QStringLiteral("1:Temp °C\n"), TTextEncoding::SystemCodePage},
        {"1:za\xBF\xF3\xB3\xE6\n", QStringLiteral("1:zażółć\n"), TTextEncoding::SystemCodePage},
        // Cut off in the middle of a character: not UTF-8.
        {"1:\xC5", QStringLiteral("1:Ĺ"), TTextEncoding::SystemCodePage},
    };
    for (const auto& c : cases) {
        WriteBytes(Path("p.txt"), c.Bytes);
        TTextFile read;
        QString error;
        ASSERT_TRUE(ReadProfileFile(Path("p.txt"), read, error));
        EXPECT_EQ(read.Text, c.Text) << c.Bytes.toHex().toStdString();
        EXPECT_EQ(read.Encoding, c.Encoding) << c.Bytes.toHex().toStdString();
    }
}

TEST_F(ProfileFileTest, LinesEndInCrLfAndAnEmptyTextGivesAnEmptyFile)
{
    QString error;
    // LF alone, CR alone and CR LF each become CR LF.
    ASSERT_TRUE(WriteProfileFile(Path("a.txt"), {QStringLiteral("a\nb\rc\r\n"), TTextEncoding::SystemCodePage}, error));
    EXPECT_EQ(Bytes(Path("a.txt")), QByteArray("a\r\nb\r\nc\r\n"));
    ASSERT_TRUE(WriteProfileFile(Path("e.txt"), {QString(), TTextEncoding::Utf8Bom}, error));
    // An empty text still gets the byte-order mark of its encoding.
    EXPECT_EQ(Bytes(Path("e.txt")), QByteArray("\xEF\xBB\xBF"));
}

TEST_F(ProfileFileTest, TextOutsideTheCodePageIsWrittenAsUtf8)
{
    QString error;
    // Characters the code page cannot hold make the save fall back to UTF-8 with a mark, as the
    // read back shows.
    ASSERT_TRUE(WriteProfileFile(Path("p.txt"), {QStringLiteral("1:Привет\n"), TTextEncoding::SystemCodePage}, error));
    TTextFile read;
    ASSERT_TRUE(ReadProfileFile(Path("p.txt"), read, error));
    EXPECT_EQ(read.Text, QStringLiteral("1:Привет\r\n"));
    EXPECT_EQ(read.Encoding, TTextEncoding::Utf8Bom);
}

TEST_F(ProfileFileTest, MissingFileIsAnErrorNamingIt)
{
    // Filled in beforehand to show that a failed read leaves the target untouched.
    TTextFile read{QStringLiteral("kept"), TTextEncoding::Utf8};
    QString error;
    EXPECT_FALSE(ReadProfileFile(Path("none.txt"), read, error));
    EXPECT_TRUE(error.contains(Path("none.txt"))) << error.toStdString();
    EXPECT_EQ(read.Text, QStringLiteral("kept"));
}

// A device without an end tells no size; the read stops past the limit all the same.
TEST_F(ProfileFileTest, EndlessFileIsRefusedAsTooLarge)
{
    TTextFile read{QStringLiteral("kept"), TTextEncoding::Utf8};
    QString error;
    // /dev/zero gives no size and never ends, so only the limit during the read can stop it.
    EXPECT_FALSE(ReadProfileFile(QStringLiteral("/dev/zero"), read, error));
    EXPECT_TRUE(error.contains(QStringLiteral("too large"))) << error.toStdString();
    EXPECT_EQ(read.Text, QStringLiteral("kept"));
}

TEST_F(ProfileFileTest, UnwritablePathIsAnErrorNamingIt)
{
    WriteBytes(Path("p.txt"), "old\r\n");
    // A file where the folder should be: nothing can be written there.
    QString error;
    // A path through an existing file cannot be created; the error names it and the file in the
    // way keeps its bytes.
    EXPECT_FALSE(WriteProfileFile(Path("p.txt/inner.txt"), {QStringLiteral("new"), TTextEncoding::Utf8}, error));
    EXPECT_TRUE(error.contains(QStringLiteral("inner.txt"))) << error.toStdString();
    EXPECT_EQ(Bytes(Path("p.txt")), QByteArray("old\r\n"));
}

} // namespace
