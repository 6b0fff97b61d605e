/*
 * A non-modal dialog that runs a chain of asynchronous steps. StartCheck fetches the control file
 * at WebUpdate->URL. ControlFileArrived parses it and, for a newer version whose file and checksum
 * come from an accepted address, starts the download. ProgramFileArrived checks the SHA-256 and
 * Install writes the file over ProgramFile. Every outcome passes through Finish, which clears
 * FReply, logs the text, re-enables the button and sets FDone. While FReply is set, a step is
 * running and StartCheck does nothing.
 */
#include "UpdateWizard.h"

#include "Version.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QVBoxLayout>

namespace {
// setTransferTimeout aborts a transfer after this many milliseconds without data.
constexpr int TransferTimeoutMs = 30000;
}

TWebUpdateWizard::TWebUpdateWizard(QWidget* parent)
    : QDialog(parent), ProgramFile(QCoreApplication::applicationFilePath()),
      FManager(new QNetworkAccessManager(this)), FStatus(new QLabel(this)), FProgress(new QProgressBar(this)),
      FStartButton(new QPushButton(QStringLiteral("Check again"), this)),
      FCloseButton(new QPushButton(QStringLiteral("Close"), this))
{
    setWindowTitle(QStringLiteral("Orvik ESP Terminal"));
    setMinimumWidth(420);
    FStatus->setWordWrap(true);
    FProgress->setRange(0, 100);
    FProgress->setValue(0);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(FStartButton);
    buttons->addWidget(FCloseButton);
    auto* column = new QVBoxLayout(this);
    column->addWidget(FStatus);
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
    return FStatus->text();
}

void TWebUpdateWizard::StartCheck()
{
    if (FReply)
        return; // already at work
    FDone = false;
    FStartButton->setEnabled(false);
    FProgress->setValue(0);
    // A null WebUpdate is handled the same way as an empty address.
    const QString url = WebUpdate ? WebUpdate->URL.trimmed() : QString();
    if (url.isEmpty()) {
        Finish(QStringLiteral("No update address is set, so no update can be looked for."));
        return;
    }
    FStatus->setText(QStringLiteral("Checking for a new version ..."));
    QNetworkReply* reply = Get(QUrl(url));
    // The lambda captures this particular reply, so ControlFileArrived receives the reply that
    // finished.
    connect(reply, &QNetworkReply::finished, this, [this, reply] { ControlFileArrived(reply); });
}

QNetworkReply* TWebUpdateWizard::Get(const QUrl& url)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(TransferTimeoutMs);
    // Redirects are followed, except those that step down from https to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // FReply is a QPointer, so it clears itself once the reply object is deleted.
    FReply = FManager->get(request);
    return FReply;
}

void TWebUpdateWizard::ControlFileArrived(QNetworkReply* reply)
{
    // deleteLater is used because this runs inside the reply's own finished signal.
    reply->deleteLater();
    QString error;
    if (reply->error() != QNetworkReply::NoError) {
        Finish(QStringLiteral("The update information could not be read: ") + reply->errorString());
        return;
    }
    if (!ParseUpdateControl(reply->readAll(), reply->url(), FControl, error)) {
        Finish(QStringLiteral("The update information could not be read: ") + error);
        return;
    }
    if (!IsNewerVersion(FControl.Version, ProgramFileVersion())) {
        Finish(QStringLiteral("You have the current version; no update is needed."));
        return;
    }
    // Sha256 is empty whenever the checksum line was missing or malformed, so a file is never
    // fetched without something to compare it against.
    if (FControl.File.isEmpty() || FControl.Sha256.isEmpty()) {
        Finish(QStringLiteral("The update information names no program file with its SHA-256 checksum."));
        return;
    }
    // This check happens before any byte of the program file is downloaded.
    if (!TrustedAddress(FControl.File)) {
        Finish(QStringLiteral("The update is offered from %1, which is neither HTTPS nor the configured server; "
                              "nothing was downloaded.")
                   .arg(FControl.File.toString()));
        return;
    }
    FStatus->setText(QStringLiteral("Downloading version %1 ...").arg(FControl.Info));
    QNetworkReply* download = Get(FControl.File);
    connect(download, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
        // total is 0 or -1 when the server sends no length, so the bar stays put. Receiving 512 of
        // 2048 bytes shows 25.
        if (total > 0)
            FProgress->setValue(int(received * 100 / total));
    });
    connect(download, &QNetworkReply::finished, this, [this, download] { ProgramFileArrived(download); });
}

bool TWebUpdateWizard::TrustedAddress(const QUrl& url) const
{
    if (url.scheme() == QLatin1String("https"))
        return true;
    const QUrl configured(WebUpdate->URL.trimmed());
    return url.scheme() == configured.scheme() && url.host() == configured.host()
           && url.port() == configured.port();
}

void TWebUpdateWizard::ProgramFileArrived(QNetworkReply* reply)
{
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError) {
        Finish(QStringLiteral("The update could not be downloaded: ") + reply->errorString());
        return;
    }
    const QByteArray program = reply->readAll();
    // The hash is raw 32 bytes, the same form as FControl.Sha256, so the two compare directly.
    if (QCryptographicHash::hash(program, QCryptographicHash::Sha256) != FControl.Sha256) {
        Finish(QStringLiteral("The downloaded file does not match its SHA-256 checksum; nothing was replaced."));
        return;
    }
    Install(program);
}

void TWebUpdateWizard::Install(const QByteArray& program)
{
    // The permissions are read before the file is replaced so the new file can be given them
    // afterwards; 0 means they could not be read, and nothing is set.
    const QFileDevice::Permissions permissions = QFile::permissions(ProgramFile);
    // Written beside the program and renamed over it, so the running program is replaced whole.
    QSaveFile file(ProgramFile);
    // A short write counts as a failure, so a partly written program is never committed.
    if (!file.open(QIODevice::WriteOnly) || file.write(program) != program.size() || !file.commit()) {
        Finish(QStringLiteral("The program file could not be replaced: ") + file.errorString());
        return;
    }
    if (permissions)
        QFile::setPermissions(ProgramFile, permissions);
    WebUpdate->Log(QStringLiteral("version %1 installed into %2").arg(FControl.Version, ProgramFile));
    Finish(QStringLiteral("Version %1 is installed.").arg(FControl.Info));
    // allow starts false, so unless OnAppRestart sets it, the update stays installed but the
    // program does not restart.
    bool allow = false;
    if (WebUpdate->OnAppRestart)
        WebUpdate->OnAppRestart(this, allow);
    if (!allow)
        return;
    // The new copy is started detached before this instance quits, so it outlives the quit.
    QProcess::startDetached(ProgramFile, {});
    QCoreApplication::quit();
}

void TWebUpdateWizard::Finish(const QString& text)
{
    // Clearing FReply lets StartCheck run again, since "Check again" is enabled on every ending.
    FReply = nullptr;
    FStatus->setText(text);
    // The bar is filled on every ending, errors included.
    FProgress->setValue(FProgress->maximum());
    FStartButton->setEnabled(true);
    if (WebUpdate)
        WebUpdate->Log(text);
    FDone = true;
}
