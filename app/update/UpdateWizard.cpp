#include "UpdateWizard.h"

#include "Version.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QVBoxLayout>

namespace {
// Wide enough for a sentence a line; longer texts wrap and the window grows to them.
constexpr int WidthInCharacters = 60;

// Longer runs without a space (addresses) may break anywhere.
constexpr int LongestUnbrokenRun = 30;

QString PendingRestart;

// The text with a zero-width space after every '/' and in every long run without spaces,
// so the label can wrap an address like a sentence instead of running out of the window.
QString Breakable(const QString& text)
{
    QString result;
    int run = 0;
    for (const QChar c : text) {
        result += c;
        run = c.isSpace() ? 0 : run + 1;
        if (c == QLatin1Char('/') || run >= LongestUnbrokenRun) {
            result += QChar(0x200B);
            run = 0;
        }
    }
    return result;
}
} // namespace

TWebUpdateWizard::TWebUpdateWizard(QWidget* parent)
    : QDialog(parent), ProgramFile(QCoreApplication::applicationFilePath()),
      FManager(new QNetworkAccessManager(this)), FStatus(new QLabel(this)), FProgress(new QProgressBar(this)),
      FStartButton(new QPushButton(QStringLiteral("Check again"), this)),
      FCloseButton(new QPushButton(QStringLiteral("Close"), this))
{
    setWindowTitle(QStringLiteral("Orvik ESP Terminal"));
    setMinimumWidth(fontMetrics().averageCharWidth() * WidthInCharacters);
    FStatus->setWordWrap(true);
    FStatus->setTextInteractionFlags(Qt::TextSelectableByMouse);
    FProgress->setRange(0, 100);
    FProgress->reset();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(FStartButton);
    buttons->addWidget(FCloseButton);
    auto* column = new QVBoxLayout(this);
    column->addWidget(FStatus, 1);
    column->addWidget(FProgress);
    column->addLayout(buttons);
    connect(FStartButton, &QPushButton::clicked, this, &TWebUpdateWizard::StartCheck);
    connect(FCloseButton, &QPushButton::clicked, this, &QDialog::close);
}

void TWebUpdateWizard::Execute(bool start)
{
    show();
    raise();
    activateWindow();
    if (start)
        StartCheck();
}

QString TWebUpdateWizard::StatusText() const
{
    return FStatusText;
}

bool TWebUpdateWizard::Downloading() const
{
    return FDownload && FDownload->Running();
}

void TWebUpdateWizard::done(int result)
{
    if (FDownload) {
        delete FDownload; // aborts the transfer; its end is not handled any more
        Finish(QStringLiteral("The update was cancelled; nothing was replaced."));
    }
    QDialog::done(result);
}

void TWebUpdateWizard::StartCheck()
{
    if (FDownload)
        return; // already at work
    FDone = false;
    FStartButton->setEnabled(false);
    FProgress->reset();
    const QString url = WebUpdate ? WebUpdate->URL.trimmed() : QString();
    if (url.isEmpty()) {
        Finish(QStringLiteral("No update address is set, so no update can be looked for."));
        return;
    }
    ShowStatus(QStringLiteral("Checking for a new version ..."));
    Get(QUrl(url), MaxControlFileBytes, WebUpdate->DeadlineMs)->OnDone = [this] { ControlFileArrived(); };
}

TWebDownload* TWebUpdateWizard::Get(const QUrl& url, qint64 maxBytes, int deadlineMs)
{
    FDownload = new TWebDownload(FManager, url, maxBytes, deadlineMs, this);
    return FDownload;
}

void TWebUpdateWizard::ControlFileArrived()
{
    TWebDownload* download = FDownload;
    FDownload = nullptr;
    download->deleteLater();
    QString error = download->Error();
    if (!error.isEmpty() || !ParseUpdateControl(download->Data(), download->Url(), FControl, error)) {
        Finish(QStringLiteral("The update information could not be read: ") + error);
        return;
    }
    if (!IsNewerVersion(FControl.Version, ProgramFileVersion())) {
        Finish(QStringLiteral("You have the current version; no update is needed."));
        return;
    }
    if (FControl.File.isEmpty() || FControl.Sha256.isEmpty()) {
        Finish(QStringLiteral("The update information names no program file with its SHA-256 checksum."));
        return;
    }
    if (!TrustedAddress(FControl.File)) {
        Finish(QStringLiteral("The update is offered from %1, which is neither HTTPS nor the configured server; "
                              "nothing was downloaded.")
                   .arg(FControl.File.toString()));
        return;
    }
    ShowStatus(QStringLiteral("Downloading version %1 ...").arg(FControl.Info));
    FProgress->setValue(0);
    // Slow links are fine as long as bytes keep coming, so the download has no deadline.
    TWebDownload* program = Get(FControl.File, MaxProgramBytes, 0);
    program->OnProgress = [this](qint64 received, qint64 total) {
        if (total > 0) {
            FProgress->setRange(0, 100);
            FProgress->setValue(int(received * 100 / total));
        } else {
            FProgress->setRange(0, 0); // size unknown: busy
        }
    };
    program->OnDone = [this] { ProgramFileArrived(); };
}

bool TWebUpdateWizard::TrustedAddress(const QUrl& url) const
{
    if (url.scheme() == QLatin1String("https"))
        return true;
    const QUrl configured(WebUpdate->URL.trimmed());
    return url.scheme() == configured.scheme() && url.host() == configured.host()
           && url.port() == configured.port();
}

void TWebUpdateWizard::ProgramFileArrived()
{
    TWebDownload* download = FDownload;
    FDownload = nullptr;
    download->deleteLater();
    if (!download->Error().isEmpty()) {
        Finish(QStringLiteral("The update could not be downloaded: ") + download->Error());
        return;
    }
    if (QCryptographicHash::hash(download->Data(), QCryptographicHash::Sha256) != FControl.Sha256) {
        Finish(QStringLiteral("The downloaded file does not match its SHA-256 checksum; nothing was replaced."));
        return;
    }
    Install(download->Data());
}

void TWebUpdateWizard::Install(const QByteArray& program)
{
    const QFileDevice::Permissions permissions = QFile::permissions(ProgramFile);
    // Written beside the program and renamed over it, so the running program is replaced whole.
    QSaveFile file(ProgramFile);
    if (!file.open(QIODevice::WriteOnly) || file.write(program) != program.size() || !file.commit()) {
        Finish(QStringLiteral("The program file could not be replaced: ") + file.errorString());
        return;
    }
    if (permissions)
        QFile::setPermissions(ProgramFile, permissions);
    WebUpdate->Log(QStringLiteral("version %1 installed into %2").arg(FControl.Version, ProgramFile));
    Finish(QStringLiteral("Version %1 is installed.").arg(FControl.Info));
    FProgress->setRange(0, 100);
    FProgress->setValue(100);
    Restart();
}

void TWebUpdateWizard::Restart()
{
    bool allow = false;
    if (WebUpdate->OnAppRestart)
        WebUpdate->OnAppRestart(this, allow);
    if (!allow)
        return;
    // The new program starts when this one has ended: closing the main window stores the
    // settings and lets go of the serial port, the main block then frees the rest.
    QWidget* mainWindow = parentWidget() ? parentWidget()->window() : nullptr;
    PendingRestart = ProgramFile;
    if (!mainWindow || !mainWindow->close()) {
        PendingRestart.clear();
        ShowStatus(QStringLiteral("Version %1 is installed; it runs from the next start of the program.")
                       .arg(FControl.Info));
        return;
    }
    hide();
}

void TWebUpdateWizard::ShowStatus(const QString& text)
{
    FStatusText = text;
    FStatus->setText(Breakable(text));
    // Every line of the text stays in view: the window takes the height the text needs at
    // its width.
    layout()->activate();
    const int height = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width())
                                                     : layout()->totalSizeHint().height();
    resize(width(), qMax(height, minimumSizeHint().height()));
}

void TWebUpdateWizard::Finish(const QString& text)
{
    FDownload = nullptr;
    FProgress->setRange(0, 100);
    FProgress->reset(); // no progress to show
    ShowStatus(text);
    FStartButton->setEnabled(true);
    if (WebUpdate)
        WebUpdate->Log(text);
    FDone = true;
}

QString PendingRestartProgram()
{
    return PendingRestart;
}

void StartPendingRestart()
{
    if (PendingRestart.isEmpty())
        return;
    QProcess::startDetached(PendingRestart, {});
    PendingRestart.clear();
}
