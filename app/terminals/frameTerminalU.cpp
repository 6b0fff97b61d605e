/*
 * Builds the serial terminal frame (a command line, theme and font controls, a text view and a
 * context menu) and connects each control to its handler. Each received block or echoed line goes
 * through TerminalTxRxString. It filters control characters, then renders through FMarkup as a
 * timestamped line, a plain line or colour-coded text, and batches repaints with
 * BeginViewUpdate/EndViewUpdate and a single-shot redraw timer. The frame reaches the serial
 * window, the main port and the tool windows only through the Links table filled in
 * WireDefaultLinks, and it checks each entry before calling it. Until the session writes into the
 * view, a one-second timer replaces the help text with the list of ports after the window has been
 * visible for three ticks. AfterCreate reads the saved settings through FXwFormSr, so it must run
 * after that is set, and FrameClose saves them.
 */
#include "frameTerminalU.h"

#include "AtText.h"
#include "SerialComm.h"
#include "Unit1.h"
#include "XwComPort.h"
#include "WindowLook.h"
#include "XwFormSR.h"
#include "XwTools.h"
#include "frmATcommandsScriptU.h"
#include "frmRS232u.h"
#include "frmUartSendFileU.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Visible ticks of the one-second Timer1 before the port list replaces the help, so about three
// seconds of the window being shown, counted again from zero whenever it is hidden.
constexpr int kPortListTick = 3;
// Under a flood of blocks the view is redrawn at most this often, not once per block.
constexpr int kRedrawIntervalMs = 40;

// The view's text until the start-up timer lists the ports: the markers a device may send.
QString HelpText()
{
    // One line of the help: the macro's name, the number written into its escape sequence, and the
    // words after the // on that line.
    struct Macro {
        const char* name;
        const char* code;
        const char* comment;
    };
    // The two groups are printed with an empty line between them.
    const Macro first[] = {{"RED", "31", "Red"}, {"LIM", "32", "Lime"},   {"YEL", "33", "Yellow"},
                           {"BLU", "34", "Blue"}, {"MAG", "35", "Magenta (Fuchsia)"}, {"AQU", "36", "Aqua"}};
    const Macro second[] = {{"GRE", "37", "Green"}, {"BRE", "38", "Bright Red"}, {"BBL", "39", "Bright Blue"},
                            {"ORA", "40", "Orange"}, {"GRA", "41", "Gray"},      {"SIL", "41", "Silver"}};
    // For RED, 31, Red this gives the line: #define RED, two tabs, "\x1B" "[0;31m", two tabs, //
    // Red, then a newline. The backslash is doubled in the literal, so the help shows source text
    // to copy, not a real escape character.
    auto define = [](const Macro& m) {
        return QStringLiteral("#define %1\t\t\"\\x1B\" \"[0;%2m\"\t\t// %3\n")
            .arg(QLatin1String(m.name), QLatin1String(m.code), QLatin1String(m.comment));
    };
    QString text = QStringLiteral("Kody VT100 - obsługiwane w terminalu:\n\n");
    for (const Macro& m : first)
        text += define(m);
    text += QLatin1Char('\n');
    for (const Macro& m : second)
        text += define(m);
    // TCLS and LLN end the list, followed by two printf examples that use the macros.
    text += QStringLiteral("\n#define TCLS\t\t\"\\x1B\" \"[2J\"\t\t// CLS Terminal\n"
                           "#define LLN\t\t\"[9;LL]\"\t\t// Display in last line\n\n"
                           "Przykłady użycia:\n"
                           "printf(YEL \"Temperatura: %d st. C\\r\\n\", temp);\n"
                           "printf(RED \"Błąd połączenia z serwerem!\\r\\n\");\n");
    return text;
}

} // namespace

// The base receives the history key "recentCMDs" and an empty second argument. The order of the
// calls matters: CreateControls creates Memo1 and Timer1, which the later calls use.
TframeTerminal::TframeTerminal(QWidget* AOwner) : TTerminalFrame(AOwner, QStringLiteral("recentCMDs"), QString())
{
    setObjectName(QStringLiteral("frameTerminal"));
    CreateControls();
    CreateMarkup();
    WireDefaultLinks();
    // Timer1 repeats each second until Timer1Timer stops it. Its handler reads Links, which
    // WireDefaultLinks has filled just before.
    Timer1->start();
}

TframeTerminal::~TframeTerminal() = default;

void TframeTerminal::CreateControls()
{
    // Every control below has pnlTerm as its parent and goes into the column that CreatePanel
    // returns.
    QVBoxLayout* column = CreatePanel();

    // Two rows of controls keep the frame within the serial window's 520 pixels.
    auto* commandRow = new QHBoxLayout;
    cbATcmd = new QComboBox(pnlTerm);
    // The box is editable, and btnSendClick is the action given for the typed line.
    SetEditableAsTyped(cbATcmd, [this] { btnSendClick(); });
    // The box never adds entered lines itself; btnSendClick adds them through AddRecentCommand.
    cbATcmd->setInsertPolicy(QComboBox::NoInsert);
    cbATcmd->setMaxVisibleItems(32);
    cbATcmd->setFont(QFont(FontFamilyOrFixed(QStringLiteral("Consolas"))));
    cbATcmd->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    cbATcmd->setMinimumContentsLength(12);
    btnSend = new QPushButton(QStringLiteral("&Send"), pnlTerm);
    btnSend->setDefault(true);
    AdvGlowButton1 = new QPushButton(pnlTerm);
    AdvGlowButton1->setIcon(style()->standardIcon(QStyle::SP_DialogDiscardButton));
    AdvGlowButton1->setToolTip(QStringLiteral(" Erase this line from list "));
    NameFromHint(AdvGlowButton1);
    btnOpenHex = new QPushButton(QStringLiteral("CLEA&R"), pnlTerm);
    btnOpenHex->setToolTip(QStringLiteral(" Clear Terminal  [RALT+R] "));
    rbLight = new QRadioButton(QStringLiteral("Light"), pnlTerm);
    rbDark = new QRadioButton(QStringLiteral("Dark"), pnlTerm);
    // Light stays the default until the saved settings load. AfterCreate takes the theme as dark
    // whenever Light is unchecked.
    rbLight->setChecked(true);
    commandRow->addWidget(cbATcmd);
    commandRow->addWidget(btnSend);
    commandRow->addWidget(AdvGlowButton1);
    commandRow->addWidget(btnOpenHex);
    commandRow->addSpacing(6);
    commandRow->addWidget(new QLabel(QStringLiteral("Theme:"), pnlTerm));
    commandRow->addWidget(rbLight);
    commandRow->addWidget(rbDark);
    column->addLayout(commandRow);

    auto* optionRow = new QHBoxLayout;
    auto* showGroup = new QFrame(pnlTerm);
    showGroup->setFrameShape(QFrame::StyledPanel);
    auto* showRow = new QHBoxLayout(showGroup);
    showRow->setContentsMargins(4, 0, 4, 0);
    cbxShowCRLF = new QCheckBox(QStringLiteral("CR / LF"), showGroup);
    cbxShowNonASCII = new QCheckBox(QStringLiteral("Non ASCII"), showGroup);
    showRow->addWidget(new QLabel(QStringLiteral("Show:"), showGroup));
    showRow->addWidget(cbxShowCRLF);
    showRow->addWidget(cbxShowNonASCII);
    optionRow->addWidget(showGroup);

    Label5 = new QLabel(QStringLiteral("Font:"), pnlTerm);
    cbFontName = new QComboBox(pnlTerm);
    cbFontName->addItems(FontFamiliesOrFixed({QStringLiteral("Courier New"), QStringLiteral("Consolas")}));
    // The font name stays disabled until Change Font is ticked, and cbxChangeFontClick enables
    // both the label and the box.
    Label5->setEnabled(false);
    cbFontName->setEnabled(false);
    Label5->setBuddy(cbFontName);
    cbxChangeFont = new QCheckBox(QStringLiteral("Change Font"), pnlTerm);
    cbFontSize = new QComboBox(pnlTerm);
    // The sizes are text items; the handler of cbFontSize reads them.
    cbFontSize->addItems({QStringLiteral("10"), QStringLiteral("12"), QStringLiteral("14"), QStringLiteral("16"),
                          QStringLiteral("18"), QStringLiteral("20")});
    optionRow->addWidget(Label5);
    optionRow->addWidget(cbFontName);
    optionRow->addWidget(cbxChangeFont);
    optionRow->addWidget(cbFontSize);
    optionRow->addStretch();
    column->addLayout(optionRow);

    Memo1 = new QPlainTextEdit(pnlTerm);
    Memo1->setAccessibleName(QStringLiteral("serial terminal"));
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setUndoRedoEnabled(false); // a long session would keep every block twice
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setContextMenuPolicy(Qt::CustomContextMenu);
    // The help stays in the view until Timer1Timer clears it, or for good once the session writes.
    Memo1->setPlainText(HelpText());
    // Key presses in the view go to the port, and a double click in the command line goes to
    // cbATcmdDblClick; see eventFilter.
    Memo1->installEventFilter(this);
    cbATcmd->lineEdit()->installEventFilter(this);
    column->addWidget(Memo1, 1);

    PopupMenu1 = new QMenu(this);
    SendATcommandsscript1 = PopupMenu1->addAction(QStringLiteral("AT commands script tool"));
    PopupMenu1->addSeparator();
    SaveLOGtofile1 = PopupMenu1->addAction(QStringLiteral("Save LOG to file"));
    SaveLOGtofile1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    PopupMenu1->addSeparator();
    SendFile1 = PopupMenu1->addAction(QStringLiteral("Send File"));
    SendFile1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    SaveHEXas1 = PopupMenu1->addAction(QStringLiteral("Save HEX as ..."));
    // A menu's shortcuts work only while the menu is open. Adding these two actions to the frame
    // makes Ctrl+S and Ctrl+T work while the focus is anywhere inside the frame.
    for (QAction* action : {SaveLOGtofile1, SendFile1}) {
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(action);
    }

    Timer1 = new QTimer(this);
    // Repeating timer; Timer1Timer counts its ticks.
    Timer1->setInterval(1000);
    FRedrawTimer = new QTimer(this);
    // Single-shot, so each early redraw is resumed only once, by ResumeRedraw.
    FRedrawTimer->setSingleShot(true);
    FRedrawTimer->setInterval(kRedrawIntervalMs);
    // Started here so that the first EndViewUpdate has a time to measure from.
    FSinceRedraw.start();

    connect(btnSend, &QPushButton::clicked, this, &TframeTerminal::btnSendClick);
    connect(AdvGlowButton1, &QPushButton::clicked, this, &TframeTerminal::AdvGlowButton1Click);
    connect(btnOpenHex, &QPushButton::clicked, this, &TframeTerminal::btnOpenHexClick);
    connect(rbLight, &QRadioButton::clicked, this, &TframeTerminal::rbLightClick);
    // Both theme buttons call the same handler.
    connect(rbDark, &QRadioButton::clicked, this, &TframeTerminal::rbLightClick);
    connect(cbxChangeFont, &QCheckBox::clicked, this, &TframeTerminal::cbxChangeFontClick);
    // activated fires only on a user's choice, not on setCurrentIndex, so restoring the index in
    // AfterCreate neither saves it again nor reapplies the font.
    connect(cbFontName, &QComboBox::activated, this, &TframeTerminal::cbFontNameChange);
    connect(cbFontSize, &QComboBox::activated, this, &TframeTerminal::cbFontSizeChange);
    connect(SendATcommandsscript1, &QAction::triggered, this, &TframeTerminal::SendATcommandsscript1Click);
    connect(SaveLOGtofile1, &QAction::triggered, this, &TframeTerminal::SaveLOGtofile1Click);
    connect(SendFile1, &QAction::triggered, this, &TframeTerminal::SendFile1Click);
    connect(SaveHEXas1, &QAction::triggered, this, &TframeTerminal::SaveHEXas1Click);
    connect(Timer1, &QTimer::timeout, this, &TframeTerminal::Timer1Timer);
    connect(FRedrawTimer, &QTimer::timeout, this, &TframeTerminal::ResumeRedraw);
    connect(Memo1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu1->popup(Memo1->viewport()->mapToGlobal(at)); });
}

void TframeTerminal::WireDefaultLinks()
{
    // The serial window's boxes keep their layout states while the window does not exist.
    Links.Autoscroll = [] { return !RS232Window || RS232Window->cbxAutoscroll->isChecked(); };
    Links.Colors = [] { return !RS232Window || RS232Window->cbxColors->isChecked(); };
    // Without the serial window, Autoscroll and Colors count as ticked and Timestamps as not.
    Links.Timestamps = [] { return RS232Window && RS232Window->cbxTimeStamps->isChecked(); };
    // True while the top-level window that holds this frame is shown.
    Links.WindowVisible = [this] { return window()->isVisible(); };
    Links.ShowPortName = [](const QString& name) {
        // A chosen port that exists stays chosen though the system lists only another one.
        if (RS232Window && !SerialPortPresent(RS232Window->cbComPort->currentText(), {name}))
            RS232Window->cbComPort->setCurrentText(name);
    };
    Links.AvailableComPorts = [] {
        // An empty list makes Timer1Timer print "No available COM Ports".
        return Form1 && Form1->XwComPort1 ? Form1->XwComPort1->AvailableComPorts() : QStringList();
    };
    Links.SendStringWithoutLineEnd = [](const QString& text) {
        if (Form1 && Form1->XwComPort1)
            Form1->XwComPort1->SendStringWithoutLineEnd(text, false);
    };
    Links.ShowScriptTool = [] {
        // Does nothing while the script window does not exist.
        if (!frmATcommandsScript)
            return;
        frmATcommandsScript->showNormal();
        frmATcommandsScript->raise();
    };
    // The functions are stored as they are; SendFile1Click and AskSaveFile check them before
    // calling.
    Links.ShowUartSendFile = ShowUartSendFileWindow;
    Links.UartSendFileWindow = UartSendFileWindow;
}

// Precondition: FXwFormSr is set, because it is used here without a check.
void TframeTerminal::AfterCreate()
{
    // Until RegisterSendStringCallback runs, btnSendClick shows an error instead of sending.
    FTerminalSendCallback = nullptr;

    LoadHistory();

    LoadViewSettings();

    const int fontIndex = FXwFormSr->ReadRegINI(QStringLiteral("FontName"), 0);
    // A stored index outside the list falls back to the first entry; for example, a stored 7 with
    // two families listed becomes 0, and so does -1.
    cbFontName->setCurrentIndex(fontIndex >= 0 && fontIndex < cbFontName->count() ? fontIndex : 0);
    // A cbxChangeFont_tag of 0 marks the first run. The font is reset to the first entry, and the
    // tag is saved as 1 so that later runs keep the stored index.
    if (FXwFormSr->ReadRegINI(QStringLiteral("cbxChangeFont_tag"), 0) == 0) { // first run
        cbFontName->setCurrentIndex(0);
        FXwFormSr->SaveRegINI(QStringLiteral("cbxChangeFont_tag"), 1);
    }

    LoadTextSizes();
    // The theme comes after the text sizes and is derived from the restored radio button.
    ApplyTheme(!rbLight->isChecked());
}

void TframeTerminal::RegisterSendStringCallback(const TTerminalSendCallback& aSendCallback)
{
    FTerminalSendCallback = aSendCallback;
}

void TframeTerminal::FrameClose()
{
    // Without FXwFormSr the settings are not saved; the history and the callback are still
    // dropped.
    if (FXwFormSr)
        SaveViewSettings();
    RecentCommands.reset();
    FTerminalSendCallback = nullptr;
}

// Only the outermost call turns painting off. While a delayed redraw is pending, painting is
// already off, so nothing changes.
void TframeTerminal::BeginViewUpdate()
{
    if (FUpdateDepth++ == 0 && !FRedrawTimer->isActive())
        Memo1->setUpdatesEnabled(false);
}

// Only the outermost end acts, and only when no redraw is pending. If 40 ms or more have passed
// since the last redraw, painting resumes at once; otherwise the timer resumes it 40 ms later. For
// example, a block ending 10 ms after a redraw schedules one resume, and further blocks before it
// fires add no new ones.
void TframeTerminal::EndViewUpdate()
{
    if (--FUpdateDepth > 0 || FRedrawTimer->isActive())
        return;
    if (FSinceRedraw.elapsed() >= kRedrawIntervalMs)
        ResumeRedraw();
    else
        FRedrawTimer->start();
}

// Runs from EndViewUpdate or from FRedrawTimer.
void TframeTerminal::ResumeRedraw()
{
    if (FUpdateDepth > 0)
        return; // the block being shown resumes it when it ends
    Memo1->setUpdatesEnabled(true);
    // The time of this redraw is what EndViewUpdate measures from.
    FSinceRedraw.restart();
}

void TframeTerminal::ScrollToEndIfAutoscroll()
{
    // Without an Autoscroll entry the view does not scroll.
    if (Links.Autoscroll && Links.Autoscroll())
        ScrollRichEditToEnd(Memo1);
}

// The first matching way is used: a timestamped line, a plain line in the theme colour when Colors
// is off, text split at colour codes when the block starts with one, or the whole block as marked
// text. A timestamped line reads, for example, 12:03:45.120 < OK, where " > " is used when TxMode
// is set and " < " otherwise.
void TframeTerminal::TerminalTxRxString(const QString& abuf, bool aTxMode)
{
    PrepareMarkup(aTxMode);
    // Once this is set, Timer1Timer stops without clearing the view.
    FSessionWritten = true;

    // The prefix test below is made on this filtered copy, not on the raw block.
    const QString copy = FilterControlChars(abuf, cbxShowCRLF->isChecked());
    BeginViewUpdate();
    // Every line of one block goes in between BeginEdit and EndEdit.
    FMarkup->BeginEdit();
    if (Links.Timestamps && Links.Timestamps()) {
        const QString stamp = QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz"));
        FMarkup->AddLine(stamp + (TxMode ? QStringLiteral(" > ") : QStringLiteral(" < ")) + TrimControlText(copy),
                         Theme.ThemeText);
    } else if (Links.Colors && !Links.Colors()) {
        FMarkup->AddLine(TrimControlText(copy), Theme.ThemeText);
    } else if (copy.startsWith(QLatin1String("(27)[0;"))) {
        for (const QString& piece : SplitAtColorCodes(copy))
            FMarkup->RenderMarkedText(piece);
    } else {
        FMarkup->RenderMarkedText(copy);
    }
    FMarkup->EndEdit();
    ScrollToEndIfAutoscroll();
    // No event processing here: the next block would be handled inside this one. The
    // view repaints when the event loop next runs, at most once per redraw interval.
    EndViewUpdate();
}

// Unlike TerminalTxRxString, this write is not batched with the redraw timer.
void TframeTerminal::WriteToTerminal(const QString& text, const QColor& color, TFontStyles style, int size)
{
    FSessionWritten = true;
    FMarkup->Write(text, color, style, size);
    ScrollToEndIfAutoscroll();
}

void TframeTerminal::SendToTerminal(const QString& abuf, const QColor& acolor, TFontStyles fstyle, int fsize)
{
    // Writes, for example, "\r\nOK\r\n" for OK, so the text starts and ends a line of its own.
    WriteToTerminal(QStringLiteral("\r\n") + abuf + QStringLiteral("\r\n"), acolor, fstyle, fsize);
}

void TframeTerminal::SendToTerminal2(const QString& abuf, const QColor& acolor, TFontStyles fstyle, int fsize)
{
    // Only a leading line break, so several calls stack as lines; Timer1Timer relies on this when
    // it prints the port list.
    WriteToTerminal(QStringLiteral("\r\n") + abuf, acolor, fstyle, fsize);
}

void TframeTerminal::btnSendClick()
{
    // The typed text is passed through TerminalCommandText before it is sent and stored.
    const QString text = TerminalCommandText(cbATcmd->currentText());
    if (FTerminalSendCallback)
        FTerminalSendCallback(text);
    else
        ShowError(QStringLiteral("SendString Callback not assigned!\n\nUse RegisterSendStringCallback() procedure"));
    // The text goes into the history even when no callback was assigned.
    AddRecentCommand(text);
    cbATcmd->lineEdit()->selectAll();
    // Selecting the text means the next typing replaces it.
    cbATcmd->setFocus();
}

bool TframeTerminal::eventFilter(QObject* watched, QEvent* event)
{
    // The key is passed on below as well, so the view receives it too.
    if (watched == Memo1 && event->type() == QEvent::KeyPress) {
        Memo1KeyPress(static_cast<QKeyEvent*>(event)->text());
    } else if (watched == cbATcmd->lineEdit() && event->type() == QEvent::MouseButtonDblClick) {
        cbATcmdDblClick();
        return true; // the line edit would narrow the selection to one word
    }
    return QFrame::eventFilter(watched, event);
}

void TframeTerminal::Memo1KeyPress(const QString& key)
{
    // Keys that produce no text, such as arrow keys, neither mark the session nor send anything.
    if (!key.isEmpty())
        FSessionWritten = true; // the view takes the key too
    if (!Links.SendStringWithoutLineEnd)
        return;
    // Each character is sent on its own, without a line end.
    for (const QChar c : key)
        Links.SendStringWithoutLineEnd(QString(c));
}

void TframeTerminal::cbxChangeFontClick()
{
    Label5->setEnabled(cbxChangeFont->isChecked());
    // Only enables the font controls; choosing a font is left to cbFontNameChange.
    cbFontName->setEnabled(cbxChangeFont->isChecked());
}

void TframeTerminal::cbFontNameChange()
{
    // The index is saved only when the user chooses a font, because the signal is activated.
    if (FXwFormSr)
        FXwFormSr->SaveRegINI(QStringLiteral("FontName"), cbFontName->currentIndex());
    ApplyFontName();
}

void TframeTerminal::SendATcommandsscript1Click()
{
    if (Links.ShowScriptTool)
        Links.ShowScriptTool();
}

void TframeTerminal::SendFile1Click()
{
    if (Links.ShowUartSendFile)
        Links.ShowUartSendFile();
}

QString TframeTerminal::AskSaveFile(const QString& folderKey)
{
    // The default name is Rs232SaveLog.txt. The send-file window, when it exists, is passed
    // instead of nullptr.
    return TTerminalFrame::AskSaveFile(folderKey, QStringLiteral("Rs232SaveLog.txt"),
                                       Links.UartSendFileWindow ? Links.UartSendFileWindow() : nullptr);
}

void TframeTerminal::SaveLOGtofile1Click()
{
    const QString chosen = AskSaveFile(QStringLiteral("log_term_save_path"));
    if (chosen.isEmpty())
        return;
    const QFileInfo info(chosen);
    // The file goes into the chosen folder under the chosen name prefixed with yyyyMMdd_HHmmss_,
    // so repeated saves do not overwrite each other.
    const QString stamped = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss_")) + info.fileName();
    // The folder is remembered only when the save succeeded.
    if (!SaveLogTo(info.dir().filePath(stamped)))
        return;
    if (FXwFormSr)
        FXwFormSr->SaveRegINI(QStringLiteral("log_term_save_path"), info.absolutePath());
}

void TframeTerminal::SaveHEXas1Click()
{
    // Uses the key log_term_save_path_udp, the same key as the UDP frame's exports.
    const QString chosen = AskSaveFile(QStringLiteral("log_term_save_path_udp"));
    if (chosen.isEmpty())
        return;
    // The folder below is saved whatever SaveHexTo returns.
    SaveHexTo(chosen);
    if (FXwFormSr)
        FXwFormSr->SaveRegINI(QStringLiteral("log_term_save_path_udp"), QFileInfo(chosen).absolutePath());
}

void TframeTerminal::Timer1Timer()
{
    // The port list takes the help's place only: once the session has written into the view,
    // the view stays as it is and the chosen port too.
    if (FSessionWritten) {
        Timer1->stop();
        return;
    }
    // A hidden window restarts the count, so the list waits for three consecutive visible ticks.
    if (!Links.WindowVisible || !Links.WindowVisible()) {
        FTimerTicks = 0;
        return;
    }
    // For example, visible ticks 1 and 2 return here, and tick 3 prints the list.
    if (++FTimerTicks != kPortListTick)
        return;
    Timer1->stop();
    // Removes the help before the list is written.
    FMarkup->Clear();
    const QStringList ports = Links.AvailableComPorts ? Links.AvailableComPorts() : QStringList();
    const QColor silver(192, 192, 192);
    if (ports.isEmpty()) {
        SendToTerminal2(QStringLiteral("No available COM Ports"), QColor(255, 128, 128), 0, 10);
        SendToTerminal2(QStringLiteral("----------------------"), silver, 0, 10);
        return;
    }
    SendToTerminal2(QStringLiteral("Available COM Ports"), QColor(0, 255, 0), 0, 10);
    SendToTerminal2(QStringLiteral("-------------------"), silver, 0, 10);
    for (const QString& port : ports)
        SendToTerminal2(port, QColor(119, 187, 255), fsBold, 14);
    // The trailing line break leaves the cursor below the last rule.
    SendToTerminal2(QStringLiteral("-------------------\r\n"), silver, 0, 10);
    // The serial window's port box is updated only when exactly one port is listed.
    if (ports.size() == 1 && Links.ShowPortName)
        Links.ShowPortName(ports.first());
}
