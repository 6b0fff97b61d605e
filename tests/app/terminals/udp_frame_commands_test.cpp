// What the UDP terminal frame sends and keeps: the command line, the history, keys typed
// into the view, the progress command, the AT command port, the address hint, the exports
// and the frame's settings.
#include "udp_frame_fixture.h"
#include "XwTools.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QTemporaryDir>

namespace {

QString StoredString(const QString& key)
{
    TRegistry reg;
    reg.OpenKeyReadOnly(TRegistry::ApplicationKey());
    return reg.ReadString(key).value_or(QStringLiteral("<none>"));
}

class UdpFrameCommands : public UdpFrameTest {
protected:
    // Fills the command box's edit text and calls the Send handler directly, as a click on the
    // button would after typing.
    void SendLine(const QString& text)
    {
        Frame->cbATcmd->setEditText(text);
        Frame->btnSendClick();
    }
    // Copies the list that RecentCommands points to; after FrameClose that pointer is null, so
    // this must only be called on an open frame.
    QStringList History() const { return *Frame->RecentCommands; }
};

struct CommandCase {
    const char* Typed;
    QString Sent;
};

TEST_F(UdpFrameCommands, CommandLineIsSentAsTheSerialFrameBuildsIt)
{
    // Empty and blank lines become "AT". A line starting with "at" is upper-cased and loses the
    // spaces around "=", while quoted text keeps its letters and case. The typed "\r\n" pair of
    // escapes becomes a real CR LF. Any other line goes out exactly as typed, spaces included.
    const CommandCase cases[] = {
        {"", "AT"},
        {"   ", "AT"},
        {"at+cwmode?", "AT+CWMODE?"},
        {"at+cwjap = \"mój\",\"x\"", QStringLiteral("AT+CWJAP=\"mój\",\"x\"")},
        {"at+cwsap=\"Zürich ↔\"", QStringLiteral("AT+CWSAP=\"Zürich ↔\"")},
        {"at+cwjap=\"Cafe?Net\",\"secret\"", "AT+CWJAP=\"Cafe?Net\",\"secret\""},
        {"x\\r\\n", "x\r\n"},
        {"hello", "hello"},
        {"GET /a?x=1", "GET /a?x=1"},
        {"ssid = home", "ssid = home"},
    };
    for (const CommandCase& c : cases) {
        // Cleared for each case, so each send must produce exactly one entry.
        Sent.clear();
        SendLine(QString::fromUtf8(c.Typed));
        EXPECT_EQ(Sent, QStringList{c.Sent}) << c.Typed;
    }
    // After the last send the command box's whole text is selected.
    EXPECT_EQ(Frame->cbATcmd->lineEdit()->selectedText(), Frame->cbATcmd->currentText());
}

TEST_F(UdpFrameCommands, TypedCommandIsSentAsTypedNeverCompletedFromTheHistory)
{
    // These two sends put entries in the history that typed text could be completed from.
    SendLine(QStringLiteral("AT+CWMODE?"));
    SendLine(QStringLiteral("AT+CIFSR"));
    Window->show();
    ExpectTypedCommandsSentAsTyped(Frame->cbATcmd, Sent);
}

TEST_F(UdpFrameCommands, EmptyLineLeavesATOnceInTheHistory)
{
    // An empty line sends "AT", and "AT" is already the first-run entry, so the history stays a
    // single "AT".
    SendLine(QString());
    EXPECT_EQ(History(), QStringList{QStringLiteral("AT")});
}

TEST_F(UdpFrameCommands, HistoryKeepsTheLatest140WithoutDuplicates)
{
    // With the first-run "AT" there are 142 distinct entries. The newest 140 are kept, newest
    // first, so both "AT" and "CMD0" fall out.
    for (int i = 0; i < 141; ++i)
        SendLine(QStringLiteral("CMD%1").arg(i));
    ASSERT_EQ(History().size(), 140);
    EXPECT_EQ(History().first(), QStringLiteral("CMD140"));
    EXPECT_FALSE(History().contains(QStringLiteral("AT")));

    // Resending a stored command moves it to the front instead of adding a copy.
    SendLine(QStringLiteral("CMD5"));
    EXPECT_EQ(History().first(), QStringLiteral("CMD5"));
    EXPECT_EQ(History().count(QStringLiteral("CMD5")), 1);

    // A variant in another letter case is sent but changes nothing.
    const QStringList before = History();
    // The duplicate check ignores letter case: "cmd7" matches "CMD7", is still sent, but is
    // neither added nor moved.
    SendLine(QStringLiteral("cmd7"));
    EXPECT_EQ(Sent.last(), QStringLiteral("cmd7"));
    EXPECT_EQ(History(), before);
    // The stored copy is the history joined with CR LF, and the box lists the same 140 entries.
    EXPECT_EQ(StoredString(QStringLiteral("recentUdpCMDs")).split(QStringLiteral("\r\n")), before);
    EXPECT_EQ(Frame->cbATcmd->count(), 140);
}

TEST_F(UdpFrameCommands, ErasedEntryLeavesListAndHistory)
{
    // Erasing matches the edit text to an entry regardless of case, so "at+gmr" removes "AT+GMR"
    // and clears the edit line; erasing an unknown text changes nothing.
    SendLine(QStringLiteral("AT+GMR"));
    Frame->cbATcmd->setEditText(QStringLiteral("at+gmr"));
    Frame->AdvGlowButton1Click();
    EXPECT_EQ(History(), QStringList{QStringLiteral("AT")});
    EXPECT_EQ(Frame->cbATcmd->currentText(), QString());
    Frame->cbATcmd->setEditText(QStringLiteral("unknown"));
    Frame->AdvGlowButton1Click();
    EXPECT_EQ(History(), QStringList{QStringLiteral("AT")});
}

TEST_F(UdpFrameCommands, WithoutCallbackABoxAndTheHistoryEntry)
{
    // With no send callback, a send raises one error box but still records the command in the
    // history.
    Frame->RegisterUdpSendStringCallback(nullptr);
    SendLine(QStringLiteral("AT+RST"));
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_EQ(Boxes[0], QStringLiteral(" BŁĄD !|SendString Callback not assigned!\n\nUse RegisterSendStringCallback() procedure"));
    EXPECT_EQ(History().first(), QStringLiteral("AT+RST"));

    // Keys and the track bar send nothing and show nothing.
    ASSERT_TRUE(FocusOn(Frame->Memo1));
    PressKey(Frame->Memo1, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    // Typed keys and the track bar then neither send nor raise another box.
    Frame->TrackBar1->setValue(10);
    EXPECT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Sent.isEmpty());
}

TEST_F(UdpFrameCommands, EachTypedKeyIsOneDatagram)
{
    // Each printable key goes out as one datagram with its own text, and Return goes out as "\r".
    // Backspace and a bare Shift send nothing, aTermKey holds the last key sent, and the history
    // is untouched.
    ASSERT_TRUE(FocusOn(Frame->Memo1));
    TypeKeys(Frame->Memo1, QStringLiteral("aą"));
    PressReturn(Frame->Memo1);
    PressKey(Frame->Memo1, Qt::Key_Backspace, Qt::NoModifier, QStringLiteral("\b"));
    PressKey(Frame->Memo1, Qt::Key_Shift);
    EXPECT_EQ(Sent, (QStringList{"a", QStringLiteral("ą"), "\r"}));
    EXPECT_EQ(Frame->aTermKey, QStringLiteral("\r"));
    EXPECT_EQ(History(), QStringList{QStringLiteral("AT")});
}

TEST_F(UdpFrameCommands, TrackBarSendsTheProgressCommand)
{
    // Each track bar value becomes "AT+PROGBARPR=<value>,4".
    Frame->TrackBar1->setValue(50);
    Frame->TrackBar1->setValue(0);
    EXPECT_EQ(Sent, (QStringList{"AT+PROGBARPR=50,4", "AT+PROGBARPR=0,4"}));
}

TEST_F(UdpFrameCommands, AtCommandModeFixesThePortAndRemembersTheOtherOne)
{
    // Ticking the AT command box sets port 48899 and locks the field. Unticking restores the
    // remembered port, which is 8899 before any port has been remembered.
    Frame->cbxAtcmd->setChecked(true);
    EXPECT_EQ(Frame->edRemotePort->text(), QStringLiteral("48899"));
    EXPECT_FALSE(Frame->edRemotePort->isEnabled());
    SendLine(QStringLiteral("AT"));

    Frame->cbxAtcmd->setChecked(false);
    EXPECT_EQ(Frame->edRemotePort->text(), QStringLiteral("8899"));
    EXPECT_TRUE(Frame->edRemotePort->isEnabled());

    // A port used in a send is the one that unticking restores later.
    Frame->edRemotePort->setText(QStringLiteral("4444"));
    SendLine(QStringLiteral("AT"));
    Frame->cbxAtcmd->setChecked(true);
    Frame->cbxAtcmd->setChecked(false);
    EXPECT_EQ(Frame->edRemotePort->text(), QStringLiteral("4444"));

    // The AT port typed by hand is not remembered as the other port.
    Frame->edRemotePort->setText(QStringLiteral("48899"));
    SendLine(QStringLiteral("AT"));
    EXPECT_EQ(StoredString(QStringLiteral("last_non_udp_port")), QStringLiteral("4444"));
}

TEST_F(UdpFrameCommands, AddressHintShownOnlyForItsAddress)
{
    // The hint is shown as the field's tooltip only while the address typed in matches the hint's
    // address; another address clears the tooltip but the hint text itself is kept.
    Frame->SetRemoteIPHint(QStringLiteral(" 127.0.0.7 - Module A "), false);
    Frame->edRemoteIP->setText(QStringLiteral("127.0.0.7"));
    Frame->edRemoteIPExit();
    EXPECT_TRUE(Frame->RemoteIPHintShown());
    EXPECT_EQ(Frame->edRemoteIP->toolTip(), QStringLiteral(" 127.0.0.7 - Module A "));

    Frame->edRemoteIP->setText(QStringLiteral("127.0.0.8"));
    Frame->edRemoteIPExit();
    EXPECT_FALSE(Frame->RemoteIPHintShown());
    EXPECT_EQ(Frame->edRemoteIP->toolTip(), QString());
    EXPECT_EQ(Frame->RemoteIPHint(), QStringLiteral(" 127.0.0.7 - Module A "));
}

TEST_F(UdpFrameCommands, SettingsSurviveCloseAndCreate)
{
    // Changes every setting the frame stores, then closes it. Closing drops the history list and
    // the send callback.
    Frame->cbxShowCRLF->setChecked(true);
    Frame->cbxShowNonASCII->setChecked(true);
    Frame->cbFontSize->setCurrentIndex(2);
    Frame->cbFontSizeChange();
    Frame->rbDark->setChecked(true);
    const int lastFont = Frame->cbFontName->count() - 1; // the box lists the fonts this system has
    const QString chosen = Frame->cbFontName->itemText(lastFont);
    Frame->cbFontName->setCurrentIndex(lastFont);
    Frame->cbxShowIpInfo->setChecked(true);
    Frame->FrameClose();
    EXPECT_EQ(Frame->RecentCommands, nullptr);
    EXPECT_FALSE(Frame->TerminalUdpSendCallback());

    // A new frame on the same store reads the settings back. Size index 2 gives a normal size of
    // 14 and a small size of 10.
    TframeUDPTerminal* next = CreateFrame();
    EXPECT_TRUE(next->cbxShowCRLF->isChecked());
    EXPECT_TRUE(next->cbxShowNonASCII->isChecked());
    EXPECT_EQ(next->cbFontSize->currentIndex(), 2);
    EXPECT_TRUE(next->rbDark->isChecked());
    EXPECT_TRUE(next->ThemeDark);
    EXPECT_EQ(next->cbFontName->currentText(), chosen);
    EXPECT_TRUE(next->cbxShowIpInfo->isChecked());
    EXPECT_EQ(next->TermFontSize1, 14);
    EXPECT_EQ(next->TermFontSize2, 10);
}

TEST_F(UdpFrameCommands, FirstRunDefaults)
{
    // SetUp deleted the stored values, so these are the frame's own defaults; the font falls back
    // from Arial to a family this system has.
    EXPECT_EQ(History(), QStringList{QStringLiteral("AT")});
    EXPECT_FALSE(Frame->cbxShowCRLF->isChecked());
    EXPECT_FALSE(Frame->cbxShowIpInfo->isChecked());
    EXPECT_FALSE(Frame->cbxUtf8->isChecked());
    EXPECT_FALSE(Frame->DisplayasHEX->isChecked());
    EXPECT_TRUE(Frame->rbLight->isChecked());
    EXPECT_EQ(Frame->cbFontName->currentText(), FontFamilyOrFixed(QStringLiteral("Arial")));
    EXPECT_EQ(Frame->cbFontSize->currentText(), QStringLiteral("10"));
    EXPECT_TRUE(Frame->rbSendAsServer->isChecked());
}

// ---- Exports ----

class UdpFrameExport : public UdpFrameTest {
protected:
    void SetUp() override
    {
        UdpFrameTest::SetUp();
        // The dialog's folder argument is kept as the offered path, and whatever Chosen holds is
        // returned; an empty Chosen acts as a cancelled dialog.
        DialogHooks().FileDialog = [this](const QString&, const QString& dir, const QString&, bool) {
            OfferedPath = dir;
            return Chosen;
        };
    }
    QString Chosen;
    QString OfferedPath;
    QTemporaryDir Folder;
};

TEST_F(UdpFrameExport, HexExportWritesPairsUntilALineIsTooLong)
{
    Frame->Memo1->setPlainText(QStringLiteral("4142\n0a0D0\nGG\n") + QString(65, QLatin1Char('1')) + QLatin1Char('\n')
                               + QString(66, QLatin1Char('2')) + QStringLiteral("\n4142"));
    Chosen = Folder.filePath(QStringLiteral("out.bin"));
    Frame->SaveHEXas1->trigger();
    QFile file(Chosen);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("\x41\x42\x0a\x0d\x00", 5) + QByteArray(32, '\x11'));
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes[0].startsWith(QStringLiteral(" BŁĄD !|HEX export stopped at line 5:"))) << Boxes[0].toStdString();
    EXPECT_TRUE(Boxes[0].contains(QStringLiteral("only the 37 bytes"))) << Boxes[0].toStdString();
    // The chosen file's folder is stored, and the dialog was first offered the default log name.
    EXPECT_EQ(StoredString(QStringLiteral("log_term_save_path_udp")), Folder.path());
    EXPECT_TRUE(OfferedPath.endsWith(QStringLiteral("UdpSaveLog.txt")));
}

TEST_F(UdpFrameExport, HexExportToAnUnwritableFileIsReportedAndStoresTheFolder)
{
    Chosen = Folder.filePath(QStringLiteral("missing/out.bin"));
    Frame->SaveHEXas1->trigger();
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes[0].startsWith(QStringLiteral(" BŁĄD !|Cannot write file"))) << Boxes[0].toStdString();
    // The folder of the chosen path is stored even though the file could not be written.
    EXPECT_EQ(StoredString(QStringLiteral("log_term_save_path_udp")), Folder.filePath(QStringLiteral("missing")));
}

TEST_F(UdpFrameExport, LogGoesUnderTheChosenNameAndTheNextDialogStartsThere)
{
    Receive(QStringLiteral("zażółć\r\nline2"));
    Chosen = Folder.filePath(QStringLiteral("log.txt"));
    Frame->SaveLOGtofile1Click();
    QFile file(Chosen);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The log is written in the system code page, so the Polish letters are converted rather than
    // written as UTF-8.
    EXPECT_EQ(file.readAll(), ToSystemCodePage(QStringLiteral("zażółć\r\nline2")));

    Chosen.clear(); // cancelled: nothing written, nothing stored
    Frame->SaveLOGtofile1Click();
    // The next dialog opens in the folder saved to, with the default file name.
    EXPECT_EQ(OfferedPath, QDir(Folder.path()).filePath(QStringLiteral("UdpSaveLog.txt")));
}

TEST_F(UdpFrameExport, LogThatCannotBeWrittenIsReportedAndKeepsTheFolder)
{
    Chosen = Folder.filePath(QStringLiteral("missing/log.txt"));
    Frame->SaveLOGtofile1Click();
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes[0].startsWith(QStringLiteral(" BŁĄD !|")));
    // Unlike the HEX export, a failed log write stores no folder.
    EXPECT_EQ(StoredString(QStringLiteral("log_term_save_path_udp")), QStringLiteral("<none>"));
}

} // namespace
