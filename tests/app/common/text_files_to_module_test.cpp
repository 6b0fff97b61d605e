// Text files the user wrote, in each encoding, through every reader that sends them: a
// custom-button profile, an AT script and a file sent as text, checked by the bytes that
// reach the module with and without the serial link's UTF-8 conversion; every way text
// reaches the module, and back into the view, with texts beyond the code page; and a load
// and a save that keep each file byte for byte.
#include "script_tool_fixture.h"

#include "Codepage.h"
#include "TypeKeys.h"
#include "WireTexts.h"
#include "XwComPort.h"
#include "frmATcommandsScriptU.h"
#include "frmEditCustomButtonsU.h"
#include "frmRS232u.h"
#include "frmUartSendFileU.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

const QString Line = QStringLiteral("AT+CWJAP=\"T°C zażółć\"");

QByteArray Utf16(const QString& text, bool bigEndian)
{
    QByteArray bytes = bigEndian ? QByteArray("\xFE\xFF") : QByteArray("\xFF\xFE");
    for (const QChar c : text) {
        const char high = char(c.unicode() >> 8);
        const char low = char(c.unicode() & 0xFF);
        bytes += bigEndian ? QByteArray{&high, 1} + QByteArray{&low, 1} : QByteArray{&low, 1} + QByteArray{&high, 1};
    }
    return bytes;
}

struct EncodedFile {
    const char* Name;
    QByteArray (*Encode)(const QString& text);
};

const EncodedFile kEncodings[] = {
    {"Utf8", [](const QString& text) { return text.toUtf8(); }},
    {"Utf8WithMark", [](const QString& text) { return "\xEF\xBB\xBF" + text.toUtf8(); }},
    {"Utf16LE", [](const QString& text) { return Utf16(text, false); }},
    {"Utf16BE", [](const QString& text) { return Utf16(text, true); }},
    {"Windows1250", [](const QString& text) { return ToSystemCodePage(text); }},
};

// The module behind a link with "UTF-8" ticked or not.
class EncodedLinkTest : public ShownModuleTest {
protected:
    void SetUp() override
    {
        ShownModuleTest::SetUp();
        // Ticked as the user does it, before connecting, so the link starts with it.
        ASSERT_TRUE(Disconnect());
        RS232Window->cbxUtf8->setChecked(Utf8Link());
        ASSERT_EQ(Form1->XwComPort1->UTF8(), Utf8Link());
        ASSERT_TRUE(ConnectToModule());
    }

    virtual bool Utf8Link() const = 0;
};

class TextFilesToModule : public EncodedLinkTest, public ::testing::WithParamInterface<std::tuple<EncodedFile, bool>> {
protected:
    QByteArray Encoded(const QString& text) const { return std::get<0>(GetParam()).Encode(text); }
    bool Utf8Link() const override { return std::get<1>(GetParam()); }
    // What the module reads for Line.
    QByteArray OnTheWire() const { return Utf8Link() ? Line.toUtf8() : ToSystemCodePage(Line); }
};

TEST_P(TextFilesToModule, ProfileButtonSendsTheLetters)
{
    WriteFile(QStringLiteral("buttons.txt"), Encoded(QStringLiteral("b1:") + Line + QStringLiteral("\r\nb2:\r\nb3:\r\nb4:\r\n")));
    CustomProfilePath = Folder() + QLatin1Char('/');
    CustomProfileName = QStringLiteral("buttons.txt");
    Form1->ReadCustomButtons();
    EXPECT_EQ(Form1->btnATCustom1->text(), Line);
    Form1->btnATCustom1->click();
    EXPECT_EQ(NextLine(), OnTheWire());
    Module.Write("OK\r\n");
    EXPECT_TRUE(WaitUntil([] { return !QueueBusy; }));
}

TEST_P(TextFilesToModule, ScriptSendsTheLetters)
{
    NextFile = WriteFile(QStringLiteral("script.asc"), Encoded(Line + QStringLiteral("\r\n")));
    frmATcommandsScript->btnOpenHex->click();
    EXPECT_EQ(frmATcommandsScript->Memo1->toPlainText(), Line);
    frmATcommandsScript->btnSend->click();
    EXPECT_EQ(NextLine(), OnTheWire());
}

TEST_P(TextFilesToModule, FileSentAsTextSendsTheLetters)
{
    ShowUartSendFileWindow();
    ASSERT_NE(frmUartSendFile, nullptr);
    NextFile = WriteFile(QStringLiteral("send.txt"), Encoded(Line + QStringLiteral("\r\nAT\r\n")));
    frmUartSendFile->AdvGlowButton1->click();
    EXPECT_EQ(NextLine(), OnTheWire());
    EXPECT_EQ(NextLine(), QByteArray("AT"));
}

INSTANTIATE_TEST_SUITE_P(Encodings, TextFilesToModule,
                         ::testing::Combine(::testing::ValuesIn(kEncodings), ::testing::Bool()), [](const auto& info) {
                             return std::string(std::get<0>(info.param).Name) +
                                    (std::get<1>(info.param) ? "_Utf8Link" : "_CodePageLink");
                         });

// Each way a text reaches the module: the bytes are the link's encoding of the whole text.
class TextToModule : public EncodedLinkTest, public ::testing::WithParamInterface<WireText> {
protected:
    bool Utf8Link() const override { return GetParam().Utf8; }
    const QString& Text() const { return GetParam().Text; }
    const QByteArray& Wire() const { return GetParam().Wire; }
};

TEST_P(TextToModule, TypedCommandLine)
{
    TypeCommand(SerialTerminalFrame->cbATcmd, QStringLiteral("AT+CWSAP_CUR=\"") + Text() + QStringLiteral("\",\"\",5,0"));
    EXPECT_EQ(NextLine(), "AT+CWSAP_CUR=\"" + Wire() + "\",\"\",5,0");
}

TEST_P(TextToModule, KeysTypedIntoTheView)
{
    TypeText(SerialTerminalFrame->Memo1, Text() + QStringLiteral("\r"));
    EXPECT_EQ(Module.ReadUntil("\r"), Wire() + "\r");
}

TEST_P(TextToModule, CustomButton)
{
    WriteFile(QStringLiteral("buttons.txt"), (QStringLiteral("b1:AT+CWJAP=\"") + Text() + "\"\r\nb2:\r\nb3:\r\nb4:\r\n").toUtf8());
    CustomProfilePath = Folder() + QLatin1Char('/');
    CustomProfileName = QStringLiteral("buttons.txt");
    Form1->ReadCustomButtons();
    Form1->btnATCustom1->click();
    EXPECT_EQ(NextLine(), "AT+CWJAP=\"" + Wire() + "\"");
    Module.Write("OK\r\n");
    EXPECT_TRUE(WaitUntil([] { return !QueueBusy; }));
}

TEST_P(TextToModule, PageSetCommand)
{
    Form1->edSSID->setText(Text());
    Form1->edSTApass->setText(QStringLiteral("pw"));
    Form1->AdvGlowButton8->click();
    EXPECT_EQ(NextLine(), "AT+CWJAP_DEF=\"" + Wire() + "\",\"pw\"");
}

TEST_P(TextToModule, ScriptLine)
{
    frmATcommandsScript->Memo1->setPlainText(QStringLiteral("AT+CWSAP_CUR=\"") + Text() + QStringLiteral("\",\"\",5,0"));
    frmATcommandsScript->btnSend->click();
    EXPECT_EQ(NextLine(), "AT+CWSAP_CUR=\"" + Wire() + "\",\"\",5,0");
}

TEST_P(TextToModule, FileSentAsText)
{
    ShowUartSendFileWindow();
    ASSERT_NE(frmUartSendFile, nullptr);
    NextFile = WriteFile(QStringLiteral("send.txt"), (Text() + QStringLiteral("\r\n")).toUtf8());
    frmUartSendFile->AdvGlowButton1->click();
    EXPECT_EQ(NextLine(), Wire());
}

// The module's bytes read back in the view as the link reads them.
TEST_P(TextToModule, ReceivedIntoTheView)
{
    Module.Write("+CWJAP:\"" + Wire() + "\"\r\n");
    const QString shown = QStringLiteral("+CWJAP:\"") + GetParam().Read + QLatin1Char('"');
    EXPECT_TRUE(SerialViewContains(shown)) << SerialView().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Texts, TextToModule, ::testing::ValuesIn(kWireTexts),
                         [](const auto& info) { return std::string(info.param.Name); });

class TextFileRoundTrip : public ToolFilesTest, public ::testing::WithParamInterface<EncodedFile> {
protected:
    void SetUp() override
    {
        ToolFilesTest::SetUp();
        CreateForm1();
    }

    QByteArray ReadBack(const QString& path)
    {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        return file.readAll();
    }

    QByteArray Encoded(const QString& text) const { return GetParam().Encode(text); }
};

// A profile loaded and saved again keeps every byte, whatever it was written in.
TEST_P(TextFileRoundTrip, ProfileKeepsItsEncoding)
{
    const QByteArray bytes = Encoded(QStringLiteral("b1:Temp °C|AT+X\r\nb2:żółw\r\nb3:\r\nb4:\r\n"));
    const QString path = WriteFile(QStringLiteral("profile.txt"), bytes);
    CustomProfilePath = Folder() + QLatin1Char('/');
    CustomProfileName = QStringLiteral("profile.txt");
    Form1->ReadCustomButtons();
    EXPECT_EQ(Form1->btnATCustom1->text(), QStringLiteral("Temp °C"));
    frmEditCustomButtons->Button1Click(); // SAVE
    EXPECT_EQ(ReadBack(path), bytes);
}

// A script loaded and saved under another name keeps every byte.
TEST_P(TextFileRoundTrip, ScriptKeepsItsEncoding)
{
    const QByteArray bytes = Encoded(Line + QStringLiteral("\r\n// zażółć\r\n"));
    NextFile = WriteFile(QStringLiteral("in.asc"), bytes);
    frmATcommandsScript->btnOpenHex->click();
    NextFile = FilePath(QStringLiteral("out.asc"));
    frmATcommandsScript->AdvGlowButton1->click();
    EXPECT_EQ(ReadBack(FilePath(QStringLiteral("out.asc"))), bytes);
}

INSTANTIATE_TEST_SUITE_P(Encodings, TextFileRoundTrip, ::testing::ValuesIn(kEncodings),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
