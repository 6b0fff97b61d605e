/*
 * Implements the send-file window shared by the link kinds: Open && Send reads a chosen file and
 * passes it to the kind's SendText, either as text lines or as hex chunks. Text goes either all at
 * once through RunSendLoop or one line per Timer1 tick from sList; hex always goes through
 * RunSendLoop. RunSendLoop keeps the window live with processEvents, so FSending blocks a nested
 * send. If the user closes the window meanwhile, FormClose only hides it and leaves the freeing to
 * the end of the loop.
 */
#include "frmSendFileU.h"

#include "AtText.h"
#include "Dialogs.h"
#include "TextFiles.h"
#include "TextLines.h"
#include "XwFormSR.h"
#include "XwGauge.h"
#include "XwTools.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QTimer>

namespace {

// Both kinds start in the folder of the last file either of them sent.
const QString FolderKey = QStringLiteral("uart_send_file");

constexpr int DefaultDelayMs = 1000;
// Each full chunk of 32 bytes becomes a line of 64 hex digits.
constexpr int HexChunkBytes = 32;

// A progress bar of 0 to 0 would show Qt's busy animation instead of an empty bar.
void SetBarRange(TXwGauge* bar, qint64 maximum)
{
    // Example: an empty file gives 0 lines, so the range becomes 0 to 1 and the bar shows empty.
    bar->SetMaxValue(int(qMax<qint64>(1, maximum)));
    bar->SetProgress(0);
}

} // namespace

TfrmSendFile::TfrmSendFile(const QString& name, const QString& caption, const QPixmap& picture)
    : TForm(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                         | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(name);
    // Qt's quit when the last window closes does not count this window.
    setAttribute(Qt::WA_QuitOnClose, false);
    BeginLayout();
    OnClose = [this](TObject* Sender, TCloseAction& Action) { FormClose(Sender, Action); };
    setWindowTitle(caption);
    CreateControls(picture);
    XwFormSR1 = new TXwFormSR(this);
    XwFormSR1->SetName(QStringLiteral("XwFormSR1"));
    XwFormSR1->SetRestoreOnlyPosition(true);
    EndLayout();
}

TfrmSendFile::~TfrmSendFile()
{
    RaiseDestroy();
}

void TfrmSendFile::CreateControls(const QPixmap& picture)
{
    bar = new TXwGauge(this);
    bar->setTextVisible(false);
    bar->setStyleSheet(QStringLiteral("QProgressBar::chunk { background: rgb(128, 255, 0); }"));
    SetBarRange(bar, 0);
    icon = new QLabel(this);
    icon->setFixedSize(48, 48);
    icon->setPixmap(picture.scaled(48, 48, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    AdvGlowButton1 = new QPushButton(QStringLiteral("Open && Send"), this); // shows one "&"
    rbAsText = new QRadioButton(QStringLiteral("as TEXT"), this);
    rbAsText->setChecked(true);
    rbAsHex = new QRadioButton(QStringLiteral("as HEX"), this);
    cbxDelay = new QCheckBox(QStringLiteral("delay between lines (ms): "), this);
    edDelay = new QLineEdit(QStringLiteral("1000"), this);
    edDelay->setEnabled(false);
    edDelay->setMaximumWidth(60);
    btnStop = new QPushButton(QStringLiteral("stop"), this);
    btnStop->setEnabled(false);
    Timer1 = new QTimer(this);

    auto* grid = new QGridLayout(this);
    grid->addWidget(icon, 0, 0, 2, 1, Qt::AlignTop);
    grid->addWidget(AdvGlowButton1, 0, 1);
    grid->addWidget(rbAsText, 0, 2);
    grid->addWidget(rbAsHex, 0, 3);
    grid->addWidget(bar, 1, 1, 1, 3);
    grid->addWidget(cbxDelay, 2, 0, 1, 2);
    grid->addWidget(edDelay, 2, 2);
    grid->addWidget(btnStop, 2, 3);
    // The window is fixed at 317 by 120, or larger where the layout's size hint needs more.
    setFixedSize(QSize(317, 120).expandedTo(sizeHint()));

    connect(AdvGlowButton1, &QPushButton::clicked, this, &TfrmSendFile::AdvGlowButton1Click);
    connect(btnStop, &QPushButton::clicked, this, &TfrmSendFile::btnStopClick);
    connect(cbxDelay, &QCheckBox::clicked, this, &TfrmSendFile::cbxDelayClick);
    connect(rbAsText, &QRadioButton::clicked, this, &TfrmSendFile::rbAsTextClick);
    connect(rbAsHex, &QRadioButton::clicked, this, &TfrmSendFile::rbAsTextClick);
    connect(Timer1, &QTimer::timeout, this, &TfrmSendFile::Timer1Timer);
    // Esc from any control of the window.
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this, &TfrmSendFile::close);
}

void TfrmSendFile::AdvGlowButton1Click()
{
    // The send loops keep the window responsive; a second send would run inside the first.
    if (FSending || !LinkReady())
        return;
    const QString folder = XwFormSR1->ReadRegINI(FolderKey, DefaultFileFolder());
    // Stay-on-top is turned off while the file dialog is open and turned back on after it.
    SetStayOnTop(this, false, false);
    const QString chosen = OpenFileDialog(this, QString(), folder, QStringLiteral("All files (*)"));
    SetStayOnTop(this, true, false);
    if (chosen.isEmpty())
        return;
    // The folder is saved even if reading the file then fails.
    XwFormSR1->SaveRegINI(FolderKey, FolderOf(chosen));

    QByteArray bytes;
    if (!ReadChosenFile(chosen, bytes))
        return;
    // A paced send still going would mix its lines into the new send.
    Timer1->stop();
    if (rbAsHex->isChecked()) {
        SendHex(bytes);
        return;
    }
    // Here the bar counts lines, and txtPos restarts at 0 for each send.
    sList = SplitTextLines(DecodeText(bytes));
    SetBarRange(bar, sList.size());
    txtPos = 0;
    if (cbxDelay->isChecked()) {
        // StrToIntDef falls back to DefaultDelayMs for text that is not a number. qMax turns a
        // negative such as -5 into 0, which makes QTimer fire whenever the event loop is idle.
        Timer1->setInterval(qMax(0, StrToIntDef(edDelay->text(), DefaultDelayMs)));
        Timer1->start();
        btnStop->setEnabled(true);
    } else {
        SendLinesNow();
    }
}

void TfrmSendFile::RunSendLoop(const std::function<bool()>& sendNext)
{
    FSTOP = false;
    FSending = true;
    while (sendNext()) {
        // Clicks and a close are handled here. FormClose sets FSTOP, which ends the loop after the
        // current item.
        QCoreApplication::processEvents();
        if (FSTOP)
            break;
    }
    FSending = false;
    if (FFreeAfterSend)
        deleteLater();
}

void TfrmSendFile::SendLinesNow()
{
    // This is a snapshot, so the loop walks its own list and sList itself is left whole.
    const QStringList lines = sList;
    qsizetype next = 0;
    RunSendLoop([&] {
        if (next == lines.size())
            return false;
        SendText(lines.at(next++));
        ++txtPos;
        bar->SetProgress(txtPos);
        return true;
    });
}

void TfrmSendFile::SendHex(const QByteArray& bytes)
{
    SetBarRange(bar, bytes.size());
    qsizetype pos = 0;
    RunSendLoop([&] {
        if (pos == bytes.size())
            return false;
        const QByteArray chunk = bytes.mid(pos, HexChunkBytes);
        // Example: a 70-byte file gives chunks of 32, 32 and 6 bytes, sent as lines of 64, 64 and
        // 12 upper-case hex digits, and the bar ends at 70.
        SendText(QString::fromLatin1(chunk.toHex().toUpper()));
        pos += chunk.size();
        bar->SetProgress(int(pos));
        return true;
    });
}

void TfrmSendFile::Timer1Timer()
{
    if (sList.isEmpty()) {
        Timer1->stop();
        return;
    }
    // Each tick sends and removes the first remaining line. The tick after the last line finds the
    // list empty and stops the timer.
    SendText(sList.takeFirst());
    ++txtPos;
    bar->SetProgress(txtPos);
}

void TfrmSendFile::btnStopClick()
{
    Timer1->stop();
    btnStop->setEnabled(false);
}

void TfrmSendFile::rbAsTextClick()
{
    const bool asText = rbAsText->isChecked();
    cbxDelay->setEnabled(asText);
    edDelay->setEnabled(asText);
    // Hex is always sent at once, so in that mode the delay controls are disabled and Stop is
    // hidden.
    btnStop->setVisible(asText);
}

void TfrmSendFile::cbxDelayClick()
{
    edDelay->setEnabled(cbxDelay->isChecked());
}

void TfrmSendFile::FormClose(TObject*, TCloseAction& Action)
{
    // FSTOP ends a running hex send or an immediate text send; stopping Timer1 ends a paced one.
    FSTOP = true;
    Timer1->stop();
    XwFormSR1->SavePos();
    ForgetWindow();
    // A send loop still runs below this close; the window goes once the loop has returned.
    if (FSending) {
        FFreeAfterSend = true;
        Action = TCloseAction::caHide;
    } else {
        Action = TCloseAction::caFree;
    }
}
