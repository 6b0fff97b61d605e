/*
 * Base of the terminal frames. It builds the themed panel, keeps the command history and view
 * options in the settings store under keys the subclass names, and hands the theme, sizes and
 * options to a TTerminalMarkup that draws into Memo1. A subclass creates its controls into the
 * public members, then calls CreateMarkup before ApplyTheme, PrepareMarkup or any handler that
 * uses FMarkup. FXwFormSr must be set before the history or the view settings are loaded or saved.
 * Added commands are stored at once; view settings are stored only by SaveViewSettings.
 */
#include "TerminalFrame.h"

#include "AtText.h"
#include "Codepage.h"
#include "Dialogs.h"
#include "TextFiles.h"
#include "XwFormSR.h"
#include "XwTools.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {
// The limit AddRecentCommand hands to AddToHistory.
constexpr int kHistoryLimit = 140;
} // namespace

TTerminalFrame::TTerminalFrame(QWidget* owner, const QString& historyKey, const QString& settingPrefix)
    : QFrame(owner), FHistoryKey(historyKey), FSettingPrefix(settingPrefix)
{
}

TTerminalFrame::~TTerminalFrame() = default;

QVBoxLayout* TTerminalFrame::CreatePanel()
{
    // No margins on the outer layout, so the themed panel fills the frame to its edges; callers
    // fill the returned inner column.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    pnlTerm = new QFrame(this);
    pnlTerm->setObjectName(QStringLiteral("pnlTerm"));
    // The panel paints its palette's Window colour, which TTerminalMarkup::ApplyTheme sets to the
    // theme background.
    pnlTerm->setAutoFillBackground(true);
    outer->addWidget(pnlTerm);
    auto* column = new QVBoxLayout(pnlTerm);
    column->setContentsMargins(2, 2, 2, 2);
    column->setSpacing(2);
    return column;
}

void TTerminalFrame::CreateMarkup()
{
    // Memo1 must exist by now, because the markup takes the view and its document when it is
    // constructed.
    FMarkup = std::make_unique<TTerminalMarkup>(Memo1);
}

void TTerminalFrame::LoadHistory()
{
    // The history is stored as one string, joined with CR LF by AddRecentCommand, and
    // HistoryFromStored splits it; "AT" is passed as the default.
    RecentCommands = std::make_unique<QStringList>(HistoryFromStored(FXwFormSr->ReadRegINI(FHistoryKey, "AT")));
    cbATcmd->clear();
    cbATcmd->addItems(*RecentCommands);
}

QString TTerminalFrame::SettingKey(const char* name) const
{
    // For example, the prefix "Udp" and the name "FontSize" give "UdpFontSize".
    return FSettingPrefix + QLatin1String(name);
}

void TTerminalFrame::LoadViewSettings()
{
    cbxShowCRLF->setChecked(FXwFormSr->ReadRegINI(SettingKey("ShowCRLF"), false));
    cbxShowNonASCII->setChecked(FXwFormSr->ReadRegINI(SettingKey("ShowNonPrintableVals"), false));
    // The stored value is the box's index, not a point size; 0 picks the first entry.
    cbFontSize->setCurrentIndex(FXwFormSr->ReadRegINI(SettingKey("FontSize"), 0));
    SetRadioCheckedSilent(rbLight, FXwFormSr->ReadRegINI(SettingKey("ThemeLight"), true));
    SetRadioCheckedSilent(rbDark, FXwFormSr->ReadRegINI(SettingKey("ThemeDark"), false));
}

void TTerminalFrame::LoadTextSizes()
{
    // The defaults 10 and 8 agree with SmallFontSize(10), which is 8.
    TermFontSize1 = FXwFormSr->ReadRegINI(SettingKey("TermFontSize1"), 10);
    TermFontSize2 = FXwFormSr->ReadRegINI(SettingKey("TermFontSize2"), 8);
}

void TTerminalFrame::SaveViewSettings() const
{
    FXwFormSr->SaveRegINI(SettingKey("ShowCRLF"), cbxShowCRLF->isChecked());
    FXwFormSr->SaveRegINI(SettingKey("ShowNonPrintableVals"), cbxShowNonASCII->isChecked());
    FXwFormSr->SaveRegINI(SettingKey("FontSize"), cbFontSize->currentIndex());
    FXwFormSr->SaveRegINI(SettingKey("ThemeLight"), rbLight->isChecked());
    FXwFormSr->SaveRegINI(SettingKey("ThemeDark"), rbDark->isChecked());
    // The two text sizes are stored here too, although LoadTextSizes reads them, not
    // LoadViewSettings.
    FXwFormSr->SaveRegINI(SettingKey("TermFontSize1"), TermFontSize1);
    FXwFormSr->SaveRegINI(SettingKey("TermFontSize2"), TermFontSize2);
}

int TTerminalFrame::BoxFontSize() const
{
    bool ok = false;
    const int size = cbFontSize->currentText().toInt(&ok);
    // Text that is not a number, an empty box included, falls back to 10.
    return ok ? size : 10;
}

void TTerminalFrame::PrepareMarkup(bool txMode)
{
    // The frame's current options are copied into the markup, because the markup holds no link
    // back to the frame.
    TxMode = txMode;
    FMarkup->Theme = Theme;
    FMarkup->TxMode = TxMode;
    FMarkup->ShowNonAscii = cbxShowNonASCII->isChecked();
    FMarkup->TermFontSize1 = TermFontSize1;
    FMarkup->TermFontSize2 = TermFontSize2;
    FMarkup->BoxFontSize = BoxFontSize();
}

void TTerminalFrame::ApplyTheme(bool dark)
{
    // The theme is kept here as well, so PrepareMarkup can pass it to the markup again before each
    // render.
    Theme = TTerminalTheme::ForDark(dark);
    FMarkup->ApplyTheme(Theme, cbFontName->currentText(), BoxFontSize(), pnlTerm);
}

void TTerminalFrame::rbLightClick()
{
    ApplyTheme(!rbLight->isChecked());
}

void TTerminalFrame::AddRecentCommand(const QString& text)
{
    // Returns with nothing done before LoadHistory has made the list, or when AddToHistory reports
    // no change.
    if (!RecentCommands || !AddToHistory(*RecentCommands, text, kHistoryLimit))
        return;
    if (FXwFormSr)
        FXwFormSr->SaveRegINI(FHistoryKey, RecentCommands->join(QStringLiteral("\r\n")));
    // Refilling the box clears its edit text, so the typed text is kept and put back.
    const QString shown = cbATcmd->currentText();
    cbATcmd->clear();
    cbATcmd->addItems(*RecentCommands);
    cbATcmd->setEditText(shown);
}

void TTerminalFrame::AdvGlowButton1Click()
{
    const QString text = cbATcmd->currentText();
    if (TrimControlText(text).isEmpty())
        return;
    // MatchFixedString compares without regard to case, so the first entry equal to the text in
    // any case is removed.
    const int index = cbATcmd->findText(text, Qt::MatchFixedString);
    if (index >= 0) {
        cbATcmd->removeItem(index);
        // The box is filled from the list, so they share indexes. The removal is not stored here,
        // only with the next history save.
        if (RecentCommands && index < RecentCommands->size())
            RecentCommands->removeAt(index);
    }
    cbATcmd->setEditText(QString());
}

void TTerminalFrame::cbATcmdDblClick()
{
    cbATcmd->lineEdit()->selectAll();
}

void TTerminalFrame::btnOpenHexClick()
{
    // Goes through the markup, so its size in effect follows the emptied view.
    FMarkup->Clear();
}

void TTerminalFrame::ApplyFontName()
{
    FMarkup->SetFontFamily(cbFontName->currentText());
    // Scrolls to the end only when the view holds text, because a new family changes the line
    // heights.
    if (!TrimControlText(Memo1->toPlainText()).isEmpty())
        ScrollRichEditToEnd(Memo1);
}

void TTerminalFrame::cbFontSizeChange()
{
    const int size = BoxFontSize();
    // Text at the old sizes is resized before the new sizes are recorded, since ResizeText matches
    // on the old ones. For example, going from 10/8 to 14 gives 14 and SmallFontSize(14), which is
    // 10.
    FMarkup->ResizeText(TermFontSize1, TermFontSize2, size);
    TermFontSize1 = size;
    TermFontSize2 = SmallFontSize(size);
    ScrollRichEditToEnd(Memo1);
}

QString TTerminalFrame::AskSaveFile(const QString& folderKey, const QString& fileName, QWidget* sendFile)
{
    // Without a settings store, the dialog starts in DefaultFileFolder().
    const QString folder = FXwFormSr ? FXwFormSr->ReadRegINI(folderKey, DefaultFileFolder()) : DefaultFileFolder();
    // The send-file window leaves the top while the dialog is open and returns to it afterwards.
    if (sendFile)
        SetStayOnTop(sendFile, false, false);
    const QString chosen = SaveFileDialog(this, QString(), QDir(folder).filePath(fileName), QStringLiteral("*.*"));
    if (sendFile)
        SetStayOnTop(sendFile, true, false);
    return chosen;
}

void TTerminalFrame::ShowError(const QString& text) const
{
    ShowMsgBox(text, QStringLiteral(" BŁĄD !"), MB_ICONERROR);
}

bool TTerminalFrame::SaveLogTo(const QString& path)
{
    QFile file(path);
    // TerminalViewLines rejoins continued blocks, so a long line is saved as one; the text is
    // converted to the system code page before it is written.
    const QByteArray content = ToSystemCodePage(TerminalViewLines(Memo1->document()).join(QStringLiteral("\r\n")));
    // A short write counts as a failure as well.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size()) {
        ShowError(QStringLiteral("Cannot create file \"%1\". %2").arg(QDir::toNativeSeparators(path), file.errorString()));
        return false;
    }
    return true;
}

void TTerminalFrame::SaveHexTo(const QString& path) const
{
    QFile file(path);
    // A failed open leaves written false, so the loop is skipped and the error is shown.
    bool written = file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    const QStringList lines = TerminalViewLines(Memo1->document());
    qsizetype tooLong = -1;
    qint64 size = 0;
    QByteArray bytes;
    for (qsizetype line = 0; written && line < lines.size(); ++line) {
        // HexLineBytes fills bytes from one line. When it returns false, the export stops there
        // and the bytes already written stay in the file.
        if (!HexLineBytes(lines[line], bytes)) {
            tooLong = line;
            break;
        }
        written = file.write(bytes) == bytes.size();
        // size counts the bytes written, for the message shown when a line stops the export.
        size += bytes.size();
    }
    // A write error takes precedence over the too-long message; tooLong + 1 gives the user a
    // one-based line number.
    if (!written || !file.flush())
        ShowError(QStringLiteral("Cannot write file \"%1\". %2").arg(QDir::toNativeSeparators(path), file.errorString()));
    else if (tooLong >= 0)
        ShowError(QStringLiteral("HEX export stopped at line %1: it holds more than 32 bytes (64 hex digits).\n\n"
                                 "\"%2\" holds only the %3 bytes of the lines above it.")
                      .arg(tooLong + 1)
                      .arg(QDir::toNativeSeparators(path))
                      .arg(size));
}
