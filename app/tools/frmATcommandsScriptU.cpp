/*
 * Runs an AT command script from the editor over the serial port, one line per timer tick, and
 * moves on when the module answers. btnSendClick copies the editor lines into Memo2 and starts
 * Timer1. Each tick takes the first line from both Memo2 and the editor, sends it through the
 * serial terminal frame's callback, then waits up to AnswerWaitMs. ModuleAnswer cuts that wait
 * short on "OK" and ends the run on "ERROR"; when no answer comes, the next tick sends the next
 * line anyway. Loading keeps the file's encoding in FEncoding for later saves.
 */
#include "frmATcommandsScriptU.h"

#include "AtText.h"
#include "Dialogs.h"
#include "TextFiles.h"
#include "TextLines.h"
#include "Unit1.h"
#include "XwComPort.h"
#include "XwFormSR.h"
#include "XwGauge.h"
#include "WindowLook.h"
#include "XwTools.h"
#include "frameTerminalU.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QShortcut>
#include <QSyntaxHighlighter>
#include <QTimer>

// The destructor clears this only when it points to the window being destroyed.
TfrmATcommandsScript* frmATcommandsScript = nullptr;
// Read by ModuleAnswer, which ignores answers while it is false.
bool ScriptRunning = false;

namespace {

const QString ErrorCaption = QStringLiteral(" BŁĄD !");
const QString ScriptFilter = QStringLiteral("AT cmd script files (*.asc)");
const QString ScriptSuffix = QStringLiteral("asc");

// Pace of a run: the first line and the line after an "OK", the wait for an answer, the
// step over an empty or comment line.
constexpr int NextLineMs = 100;
// Also the limit on waiting: with no OK or ERROR within this time, the next line is sent anyway.
constexpr int AnswerWaitMs = 2500;
constexpr int SkipLineMs = 10;

bool IsCommentLine(const QString& line)
{
    // A line with "//" after some text does not count as a comment and is sent whole.
    return line.isEmpty() || line.startsWith(QLatin1String("//"));
}

bool PortConnected()
{
    // Also false while there is no main window.
    return Form1 && Form1->XwComPort1->Connected();
}

bool MayReplaceFile(const QString& fileName)
{
    const QString question = QStringLiteral("File \"%1\" already exists.\r\nDo you want to replace it?")
                                 .arg(QDir::toNativeSeparators(fileName));
    // MB_DEFBUTTON2 makes No the default, so Enter keeps the existing file.
    return ShowMsgBox(question, QCoreApplication::applicationName(), MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2)
           == IDYES;
}

// The script editor with a right margin line.
class TScriptEditor : public QPlainTextEdit {
public:
    using QPlainTextEdit::QPlainTextEdit;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPlainTextEdit::paintEvent(event);
        constexpr int MarginColumns = 80;
        // The line sits 80 'M' widths from the text's left edge and moves with horizontal
        // scrolling through contentOffset; with a monospace font it falls after column 80.
        const int x = int(contentOffset().x() + document()->documentMargin()
                          + fontMetrics().horizontalAdvance(QLatin1Char('M')) * MarginColumns);
        QPainter painter(viewport());
        painter.setPen(QColor(0xC0, 0xC0, 0xC0));
        painter.drawLine(x, 0, x, viewport()->height());
    }
};

// C-like colouring of the script; the text itself stays as typed.
class TScriptHighlighter : public QSyntaxHighlighter {
public:
    explicit TScriptHighlighter(QPlainTextEdit* editor) : QSyntaxHighlighter(editor->document()), FEditor(editor)
    {
        const auto format = [](const QColor& color, bool bold = false, bool italic = false) {
            QTextCharFormat f;
            f.setForeground(color);
            if (bold)
                f.setFontWeight(QFont::Bold);
            f.setFontItalic(italic);
            return f;
        };
        // Rules run in this order, and a later match overwrites earlier formats on the same
        // characters, so strings and "//" comments win over the keywords and numbers inside them.
        FRules = {
            {QRegularExpression(QStringLiteral("\\bAT(\\+[A-Z_0-9]+)?")), format(QColor(0x00, 0x00, 0x80), true)},
            {QRegularExpression(QStringLiteral(
                 "\\b(auto|break|case|char|const|continue|default|do|double|else|enum|extern|float|for|goto|if|"
                 "int|long|register|return|short|signed|sizeof|static|struct|switch|typedef|union|unsigned|void|"
                 "volatile|while)\\b")),
             format(QColor(0x00, 0x00, 0xFF), true)},
            {QRegularExpression(QStringLiteral(
                 "\\b(SREG|SPH|SPL|(PORT|DDR|PIN)[A-L]|TCCR[0-5][A-C]?|TCNT[0-5][HL]?|OCR[0-5][A-C]?[HL]?|"
                 "TIMSK[0-5]?|TIFR[0-5]?|UDR[0-3]?|UCSR[0-3]?[A-C]|UBRR[0-3]?[HL]?|ADMUX|ADCSR[AB]?|ADC[HL]?|"
                 "EEAR[HL]?|EEDR|EECR|MCUCR|MCUSR|GICR|GIFR|EICR[AB]|EIMSK|EIFR|SPCR|SPSR|SPDR|TWBR|TWCR|TWSR|"
                 "TWDR|TWAR|WDTCSR|WDTCR|R[0-9]|R[12][0-9]|R3[01])\\b")),
             format(QColor(0x80, 0x00, 0x00))},
            {QRegularExpression(QStringLiteral("\\b(0[xX][0-9A-Fa-f]+|[0-9]+(\\.[0-9]+)?)\\b")),
             format(QColor(0x80, 0x00, 0x80))},
            {QRegularExpression(QStringLiteral("^\\s*#\\s*[A-Za-z_]+")), format(QColor(0x00, 0x80, 0x80), true)},
            {QRegularExpression(QStringLiteral("\"[^\"]*\"?|'[^']*'?")), format(QColor(0x00, 0x80, 0x00))},
            {QRegularExpression(QStringLiteral("//.*$")), format(QColor(0x80, 0x80, 0x80), false, true)},
        };
        FComment = format(QColor(0x80, 0x80, 0x80), false, true);
    }

protected:
    void highlightBlock(const QString& text) override
    {
        for (const TRule& rule : FRules) {
            const QTextCharFormat format = OnBase(rule.Format);
            for (auto match = rule.Pattern.globalMatch(text); match.hasNext();) {
                const QRegularExpressionMatch m = match.next();
                setFormat(int(m.capturedStart()), int(m.capturedLength()), format);
            }
        }
        HighlightBlockComments(text);
    }

private:
    // The colours are made for a light editor; on a dark one they are lightened to stay readable.
    QTextCharFormat OnBase(QTextCharFormat format) const
    {
        // A base colour with lightness 0.5 or more counts as light. Otherwise each channel moves
        // 60% of the way to white, so 0 becomes 0.6 and 0.5 becomes 0.8.
        if (FEditor->palette().color(QPalette::Base).lightnessF() >= 0.5)
            return format;
        const QColor c = format.foreground().color();
        constexpr double White = 0.6;
        format.setForeground(QColor::fromRgbF(float(c.redF() + (1 - c.redF()) * White),
                                              float(c.greenF() + (1 - c.greenF()) * White),
                                              float(c.blueF() + (1 - c.blueF()) * White)));
        return format;
    }

    enum { InBlockComment = 1 };

    // "/*" to "*/", across lines.
    void HighlightBlockComments(const QString& text)
    {
        setCurrentBlockState(0);
        const bool continued = previousBlockState() == InBlockComment;
        qsizetype start = continued ? 0 : text.indexOf(QLatin1String("/*"));
        qsizetype searchFrom = continued ? 0 : start + 2;
        while (start >= 0) {
            const qsizetype end = text.indexOf(QLatin1String("*/"), searchFrom);
            const qsizetype stop = end < 0 ? text.size() : end + 2;
            setFormat(int(start), int(stop - start), OnBase(FComment));
            if (end < 0) {
                setCurrentBlockState(InBlockComment);
                return;
            }
            start = text.indexOf(QLatin1String("/*"), stop);
            searchFrom = start + 2;
        }
    }

    struct TRule {
        QRegularExpression Pattern;
        QTextCharFormat Format;
    };
    QPlainTextEdit* FEditor;
    QList<TRule> FRules;
    QTextCharFormat FComment;
};

} // namespace

TfrmATcommandsScript::TfrmATcommandsScript(QWidget* parent) : TForm(parent)
{
    setObjectName(QStringLiteral("frmATcommandsScript"));
    BeginLayout();
    OnShow = [this](TObject* Sender) { FormShow(Sender); };
    OnClose = [this](TObject* Sender, TCloseAction& Action) { FormClose(Sender, Action); };
    CreateControls();
    XwFormSR1 = new TXwFormSR(this);
    XwFormSR1->SetName(QStringLiteral("XwFormSR1"));
    EndLayout();
}

TfrmATcommandsScript::~TfrmATcommandsScript()
{
    RaiseDestroy();
    // Cleared only when it points to this window.
    if (frmATcommandsScript == this)
        frmATcommandsScript = nullptr;
}

void TfrmATcommandsScript::CreateControls()
{
    setWindowTitle(QStringLiteral("AT Commands Script TOOL (UART/RS232)"));
    // The smallest outer size, 640 by 480, less the frame; larger when the texts need it.
    FitWindowToText(this, {624, 441}, {634, 442});

    btnOpenHex = new QPushButton(QStringLiteral("&Load from file"), this);
    AdvGlowButton1 = new QPushButton(QStringLiteral("Sa&ve to file"), this);
    AdvGlowButton2 = new QPushButton(QStringLiteral("cl&ear"), this);
    AdvGlowButton2->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    pbar = new TXwGauge(this);
    pbar->setTextVisible(false);
    pbar->setFixedHeight(8);
    pbar->setStyleSheet(QStringLiteral("QProgressBar { background: black; border: none; }"
                                       " QProgressBar::chunk { background: rgb(128, 255, 0); }"));

    Memo1 = new TScriptEditor(this);
    QFont font(FontFamilyOrFixed(QStringLiteral("Consolas")));
    // The monospace hint keeps the margin line meaningful as column 80.
    font.setStyleHint(QFont::Monospace);
    Memo1->setFont(font);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setAccessibleName(QStringLiteral("AT script"));
    // The highlighter's parent is the editor's document, which owns and deletes it.
    new TScriptHighlighter(Memo1);

    btnSend = new QPushButton(QStringLiteral("&SEND"), this);
    AdvGlowButton4 = new QPushButton(QStringLiteral("S&TOP"), this);
    AdvGlowButton3 = new QPushButton(QStringLiteral("&CLOSE"), this);

    // A repeating timer; RestartTimer changes its interval before every wait.
    Timer1 = new QTimer(this);

    auto* grid = new QGridLayout(this);
    grid->addWidget(btnOpenHex, 0, 0);
    grid->addWidget(AdvGlowButton1, 0, 1);
    grid->setColumnStretch(2, 1);
    grid->addWidget(AdvGlowButton2, 0, 3, Qt::AlignRight);
    grid->addWidget(pbar, 1, 0, 1, 4);
    grid->addWidget(Memo1, 2, 0, 1, 4);
    grid->setRowStretch(2, 1);
    grid->addWidget(btnSend, 3, 0);
    grid->addWidget(AdvGlowButton4, 3, 1, Qt::AlignLeft);
    grid->addWidget(AdvGlowButton3, 3, 3);
    SetDefaultButton(btnSend);

    connect(btnOpenHex, &QPushButton::clicked, this, &TfrmATcommandsScript::btnOpenHexClick);
    connect(AdvGlowButton1, &QPushButton::clicked, this, &TfrmATcommandsScript::AdvGlowButton1Click);
    connect(AdvGlowButton2, &QPushButton::clicked, this, &TfrmATcommandsScript::AdvGlowButton2Click);
    connect(btnSend, &QPushButton::clicked, this, &TfrmATcommandsScript::btnSendClick);
    connect(AdvGlowButton4, &QPushButton::clicked, this, &TfrmATcommandsScript::AdvGlowButton4Click);
    connect(AdvGlowButton3, &QPushButton::clicked, this, &TfrmATcommandsScript::AdvGlowButton3Click);
    connect(Timer1, &QTimer::timeout, this, &TfrmATcommandsScript::Timer1Timer);
    // Esc from any control of the window.
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this,
            &TfrmATcommandsScript::AdvGlowButton3Click);
}

// ---- Load and save ----

void TfrmATcommandsScript::btnOpenHexClick()
{
    // The open and save folders are remembered under separate keys.
    const QString folder = XwFormSR1->ReadRegINI(QStringLiteral("at_script_open"), DefaultFileFolder());
    const QString chosen = OpenFileDialog(this, QString(), folder, ScriptFilter, ScriptSuffix);
    if (chosen.isEmpty())
        return;
    XwFormSR1->SaveRegINI(QStringLiteral("at_script_open"), FolderOf(chosen));
    TTextFile script;
    if (!ReadChosenScriptFile(chosen, script))
        return;
    // The encoding is kept so that a later save writes the file back in the same encoding.
    FEncoding = script.Encoding;
    Memo2 = SplitTextLines(script.Text);
    Memo1->setPlainText(Memo2.join(QLatin1Char('\n')));
}

void TfrmATcommandsScript::AdvGlowButton1Click()
{
    const QString folder = XwFormSR1->ReadRegINI(QStringLiteral("at_script_save"), DefaultFileFolder());
    QString chosen = SaveFileDialog(this, QString(), folder, ScriptFilter, ScriptSuffix);
    if (chosen.isEmpty())
        return;
    XwFormSR1->SaveRegINI(QStringLiteral("at_script_save"), FolderOf(chosen));
    const QFileInfo info(chosen);
    // For example, "script.txt" and "script" both become "script.asc"; "a.b.txt" becomes
    // "a.b.asc".
    if (info.suffix().compare(ScriptSuffix, Qt::CaseInsensitive) != 0) {
        const QString base = info.suffix().isEmpty() ? info.fileName() : info.completeBaseName();
        chosen = info.dir().filePath(base + QStringLiteral(".asc"));
        // The dialog asked about the name as typed, not about this one.
        if (QFileInfo::exists(chosen) && !MayReplaceFile(chosen))
            return;
    }
    // Written aside and swapped in, so a failed write leaves the old file whole.
    QString error;
    // Writes in FEncoding, the encoding of the last file loaded.
    if (!WriteTextLines(chosen, EditorLines(), FEncoding, error))
        ShowMsgBox(QStringLiteral("Cannot write file \"%1\". %2").arg(QDir::toNativeSeparators(chosen), error),
                   ErrorCaption, MB_ICONERROR);
}

void TfrmATcommandsScript::AdvGlowButton2Click()
{
    Memo1->clear();
}

// ---- Run ----

void TfrmATcommandsScript::btnSendClick()
{
    if (TrimControlText(Memo1->toPlainText()).isEmpty()) {
        ShowMsgBox(QStringLiteral("Nothing to send!"), ErrorCaption, MB_ICONERROR);
        return;
    }
    if (!PortConnected()) {
        ShowMsgBox(QStringLiteral("Not connected!"), ErrorCaption, MB_ICONERROR);
        return;
    }
    // A snapshot of the editor lines; each tick removes the first editor line together with the
    // first entry here.
    Memo2 = EditorLines();
    // The bar's maximum is the line count at the start, comment lines included.
    pbar->SetMaxValue(int(Memo2.size()));
    // The first line goes out after NextLineMs.
    RestartTimer(NextLineMs);
}

void TfrmATcommandsScript::Timer1Timer()
{
    // A port closed during the run ends it as "ERROR" does: the lines not sent stay for the
    // next SEND, and the bar shows what went out.
    if (!PortConnected()) {
        HaltRun();
        return;
    }
    // The answer wait is set up first; a comment line replaces it below with SkipLineMs.
    RestartTimer(AnswerWaitMs);
    ScriptRunning = true;
    // The editor is disabled so that it cannot be edited while its lines are being removed along
    // with the run.
    Memo1->setEnabled(false);

    if (!Memo2.isEmpty()) {
        const QString line = TrimControlText(Memo2.takeFirst());
        RemoveFirstEditorLine();
        if (IsCommentLine(line)) {
            RestartTimer(SkipLineMs);
        } else {
            if (SerialTerminalFrame && SerialTerminalFrame->FTerminalSendCallback)
                SerialTerminalFrame->FTerminalSendCallback(line);
            // For example, with 10 lines at the start and 3 left in the editor, the progress is 7.
            pbar->SetProgress(pbar->MaxValue() - int(EditorLines().size()));
        }
    }
    // Checked right after a line is taken, so the last line ends the run at once without waiting
    // for its answer, and the bar fills.
    if (Memo2.isEmpty()) {
        HaltRun();
        pbar->SetProgress(pbar->MaxValue());
    }
}

void TfrmATcommandsScript::ModuleAnswer(const QString& answer)
{
    if (!ScriptRunning)
        return;
    // Only an exact "OK" or "ERROR" counts; any other answer leaves the current wait running.
    if (answer == QLatin1String("OK")) {
        RestartTimer(NextLineMs);
    } else if (answer == QLatin1String("ERROR")) {
        HaltRun();
    }
}

void TfrmATcommandsScript::AdvGlowButton4Click()
{
    // The lines not yet sent stay in the editor for the next SEND.
    HaltRun();
}

void TfrmATcommandsScript::AdvGlowButton3Click()
{
    // Stops the timer before the window hides.
    StopRun();
    Close();
}

void TfrmATcommandsScript::StopRun()
{
    Timer1->stop();
    ScriptRunning = false;
}

void TfrmATcommandsScript::HaltRun()
{
    StopRun();
    Memo1->setEnabled(true);
}

void TfrmATcommandsScript::RestartTimer(int ms)
{
    // Stopping and then starting restarts the countdown from the full new interval.
    Timer1->stop();
    Timer1->setInterval(ms);
    Timer1->start();
}

// The editor's lines as a string list holds them: a final line break opens no line.
QStringList TfrmATcommandsScript::EditorLines() const
{
    return SplitTextLines(Memo1->toPlainText());
}

void TfrmATcommandsScript::RemoveFirstEditorLine()
{
    // Selects from the start up to the start of the second block, taking the first line and its
    // break; on a single line there is no next block, so the selection runs to the end.
    QTextCursor cursor(Memo1->document());
    cursor.movePosition(QTextCursor::Start);
    if (!cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor))
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
}

// ---- Window ----

void TfrmATcommandsScript::FormShow(TObject*)
{
    // Each show starts with an empty bar.
    pbar->SetProgress(0);
    btnSend->setFocus();
}

// The window lives until the program ends; closing only hides it.
void TfrmATcommandsScript::FormClose(TObject*, TCloseAction& Action)
{
    XwFormSR1->SavePos();
    StopRun();
    Action = TCloseAction::caHide;
}
