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

#include <utility>

namespace {

// Both kinds start in the folder of the last file either of them sent.
const QString FolderKey = QStringLiteral("uart_send_file");

constexpr int DefaultDelayMs = 1000;
constexpr int HexChunkBytes = 32;
// Lines of one send waiting in the link at most: enough to keep it busy, never the file.
constexpr int QueuedLines = 16;
// How often the bar follows the link, and the pace of a send without a delay.
constexpr int WatchMs = 10;
constexpr int PaceByLinkMs = 1;

// A progress bar of 0 to 0 would show Qt's busy animation instead of an empty bar.
void SetBarRange(TXwGauge* bar, qint64 maximum)
{
    bar->SetMaxValue(int(qMax<qint64>(1, maximum)));
    bar->SetProgress(0);
}

} // namespace

TfrmSendFile::TfrmSendFile(const QString& name, const QString& caption, const QPixmap& picture)
    : TForm(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                         | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(name);
    setAttribute(Qt::WA_QuitOnClose, false);
    BeginLayout();
    OnClose = [this](TObject* Sender, TCloseAction& Action) { FormClose(Sender, Action); };
    setWindowTitle(caption);
    CreateControls(picture);
    XwFormSR1 = new TXwFormSR(this);
    XwFormSR1->SetName(QStringLiteral("XwFormSR1"));
    XwFormSR1->SetRestoreOnlyPosition(true);
    EndLayout();
    // The store restores the position at every show, and each file dialog shows the window
    // again (stay-on-top off and on): only the first show may move it.
    OnShow = [this, restore = OnShow](TObject* Sender) {
        if (!std::exchange(FPlaced, true) && restore)
            restore(Sender);
    };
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
    edDelay->setAccessibleName(QStringLiteral("delay between lines (ms)"));
    edDelay->setEnabled(false);
    edDelay->setMaximumWidth(60);
    btnStop = new QPushButton(QStringLiteral("stop"), this);
    btnStop->setEnabled(false);
    Timer1 = new QTimer(this);
    FWatch = new QTimer(this);
    FWatch->setInterval(WatchMs);

    auto* grid = new QGridLayout(this);
    grid->addWidget(icon, 0, 0, 2, 1, Qt::AlignTop);
    grid->addWidget(AdvGlowButton1, 0, 1);
    grid->addWidget(rbAsText, 0, 2);
    grid->addWidget(rbAsHex, 0, 3);
    grid->addWidget(bar, 1, 1, 1, 3);
    grid->addWidget(cbxDelay, 2, 0, 1, 2);
    grid->addWidget(edDelay, 2, 2);
    grid->addWidget(btnStop, 2, 3);
    setFixedSize(QSize(317, 120).expandedTo(sizeHint()));

    connect(AdvGlowButton1, &QPushButton::clicked, this, &TfrmSendFile::AdvGlowButton1Click);
    connect(btnStop, &QPushButton::clicked, this, &TfrmSendFile::btnStopClick);
    connect(cbxDelay, &QCheckBox::clicked, this, &TfrmSendFile::cbxDelayClick);
    connect(rbAsText, &QRadioButton::clicked, this, &TfrmSendFile::rbAsTextClick);
    connect(rbAsHex, &QRadioButton::clicked, this, &TfrmSendFile::rbAsTextClick);
    connect(Timer1, &QTimer::timeout, this, &TfrmSendFile::Timer1Timer);
    connect(FWatch, &QTimer::timeout, this, &TfrmSendFile::WatchTick);
    // Esc from any control of the window.
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this, &TfrmSendFile::close);
}

void TfrmSendFile::AdvGlowButton1Click()
{
    // The send loops keep the window responsive; a second send would run inside the first.
    if (FInLoop || !LinkReady())
        return;
    const QString folder = XwFormSR1->ReadRegINI(FolderKey, DefaultFileFolder());
    SetStayOnTop(this, false, false);
    const QString chosen = OpenFileDialog(this, QString(), folder, QStringLiteral("All files (*)"));
    // The dialog came from this window: the keyboard comes back here, not to the window the
    // window manager would pick once the dialog is gone.
    SetStayOnTop(this, true, true);
    if (chosen.isEmpty())
        return;
    XwFormSR1->SaveRegINI(FolderKey, FolderOf(chosen));

    QByteArray bytes;
    if (!ReadChosenFile(chosen, bytes))
        return;
    if (rbAsHex->isChecked()) {
        SendHex(bytes);
        return;
    }
    sList = SplitTextLines(DecodeText(bytes));
    BeginSend(sList.size(), 1);
    btnStop->setEnabled(true);
    FPaced = cbxDelay->isChecked();
    if (FPaced) {
        const int delay = StrToIntDef(edDelay->text(), DefaultDelayMs);
        FPaceByLink = delay <= 0;
        Timer1->setInterval(FPaceByLink ? PaceByLinkMs : delay);
        Timer1->start();
    } else {
        SendLinesNow();
    }
}

// A send still going, paced or not, would mix its lines into the new one: it ends first.
void TfrmSendFile::BeginSend(qint64 units, int perLine)
{
    StopSend();
    FSTOP = false;
    FTally = std::make_shared<TXwSendTally>();
    FPerLine = perLine;
    FPaced = false;
    SetBarRange(bar, units);
    FWatch->start();
}

void TfrmSendFile::StopSend()
{
    FSTOP = true;
    Timer1->stop();
    if (FTally)
        WithdrawQueued(*FTally);
}

// The link raises its own events while it takes a line, and the window answers them: a stop
// (or a new send) that came meanwhile takes this line back too.
void TfrmSendFile::HandOver(const QString& text)
{
    const TXwSendTallyPtr tally = FTally;
    SendText(text, tally);
    if (FSTOP || tally != FTally)
        WithdrawQueued(*tally);
}

bool TfrmSendFile::LinkHasRoom() const
{
    return FTally->Queued < QueuedLines;
}

bool TfrmSendFile::Sending() const
{
    return FInLoop || FWatch->isActive();
}

void TfrmSendFile::WatchTick()
{
    const bool done = !FInLoop && !Timer1->isActive() && FTally->Queued == 0;
    bar->SetProgress(int(qMin<qint64>(qint64(FTally->Written) * FPerLine, bar->MaxValue())));
    if (!done)
        return;
    FWatch->stop();
    // A paced send keeps its stop until pressed; any other has nothing left to stop.
    if (!FPaced)
        btnStop->setEnabled(false);
}

void TfrmSendFile::RunSendLoop(const std::function<bool()>& sendNext)
{
    FInLoop = true;
    while (!FSTOP) {
        if (!LinkHasRoom())
            DelayWithMessages(1);
        else if (sendNext())
            QCoreApplication::processEvents();
        else
            break;
    }
    FInLoop = false;
    if (FFreeAfterSend)
        deleteLater();
}

void TfrmSendFile::SendLinesNow()
{
    const QStringList lines = sList;
    sList.clear();
    qsizetype next = 0;
    RunSendLoop([&] {
        if (next == lines.size())
            return false;
        HandOver(lines.at(next++));
        return true;
    });
}

void TfrmSendFile::SendHex(const QByteArray& bytes)
{
    BeginSend(bytes.size(), HexChunkBytes);
    qsizetype pos = 0;
    RunSendLoop([&] {
        if (pos == bytes.size())
            return false;
        const QByteArray chunk = bytes.mid(pos, HexChunkBytes);
        HandOver(QString::fromLatin1(chunk.toHex().toUpper()));
        pos += chunk.size();
        return true;
    });
}

// A line per tick, while the link has room; without a delay, as many as it has room for.
void TfrmSendFile::Timer1Timer()
{
    if (sList.isEmpty()) {
        Timer1->stop();
        return;
    }
    while (!FSTOP && !sList.isEmpty() && LinkHasRoom()) {
        HandOver(sList.takeFirst());
        if (!FPaceByLink)
            break;
    }
}

void TfrmSendFile::btnStopClick()
{
    StopSend();
    btnStop->setEnabled(false);
}

void TfrmSendFile::rbAsTextClick()
{
    const bool asText = rbAsText->isChecked();
    cbxDelay->setEnabled(asText);
    edDelay->setEnabled(asText);
    btnStop->setVisible(asText);
}

void TfrmSendFile::cbxDelayClick()
{
    edDelay->setEnabled(cbxDelay->isChecked());
}

void TfrmSendFile::FormClose(TObject*, TCloseAction& Action)
{
    StopSend();
    XwFormSR1->SavePos();
    ForgetWindow();
    // A send loop still runs below this close; the window goes once the loop has returned.
    if (FInLoop) {
        FFreeAfterSend = true;
        Action = TCloseAction::caHide;
    } else {
        Action = TCloseAction::caFree;
    }
}
