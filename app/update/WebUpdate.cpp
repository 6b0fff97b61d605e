/*
 * Checks an update server for a newer program version and fetches web content within size and time
 * bounds. TWebDownload wraps one QNetworkReply, gathers its bytes through Take and closes through
 * Finished, which raises OnDone. FetchUrl waits for such a download in a local event loop.
 * NewVersionAvailable fetches the control file with it, reads the file with ParseUpdateControl,
 * compares it with IsNewerVersion and logs the outcome.
 */
#include "WebUpdate.h"

#include "Version.h"

#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <array>

namespace {
// A server that stops sending for this long has gone away.
constexpr int InactivityTimeoutMs = 20000;

// Splits a dotted version into four numbers, with missing parts set to 0: "2.1" gives {2,1,0,0}.
// ok turns false for a blank text, more than four fields, or a field that is not a number, such as
// the empty one in "1..2".
std::array<int, 4> VersionParts(const QString& version, bool& ok)
{
    std::array<int, 4> parts{0, 0, 0, 0};
    const QStringList fields = version.trimmed().split(QLatin1Char('.'));
    ok = !version.trimmed().isEmpty() && fields.size() <= 4;
    for (qsizetype i = 0; ok && i < fields.size(); ++i)
        parts[size_t(i)] = fields.at(i).toInt(&ok);
    return parts;
}
} // namespace

// Resets control, then reads each line as key=value, skipping blank lines, ; and # comments,
// [section] headers and lines without =. Keys ignore case, and a later line wins over an earlier
// one with the same key.
bool ParseUpdateControl(const QByteArray& text, const QUrl& base, TUpdateControl& control, QString& error)
{
    control = {};
    for (const QByteArray& rawLine : text.split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#'))
            || line.startsWith(QLatin1Char('[')) || eq < 0)
            continue;
        const QString key = line.left(eq).trimmed().toLower();
        const QString value = line.mid(eq + 1).trimmed();
        if (key == QLatin1String("version"))
            control.Version = value;
        else if (key == QLatin1String("info"))
            control.Info = value;
        else if (key == QLatin1String("file"))
            control.File = base.resolved(QUrl(value));
        else if (key == QLatin1String("sha256")) {
            // fromHex skips characters that are not hex digits, so both checks are needed: the
            // value must be 64 characters long and must decode to 32 bytes, or Sha256 stays empty.
            const QByteArray digest = QByteArray::fromHex(value.toLatin1());
            control.Sha256 = digest.size() == 32 && value.size() == 64 ? digest : QByteArray();
        }
    }
    bool ok = false;
    VersionParts(control.Version, ok);
    if (!ok) {
        error = QStringLiteral("the update information holds no valid version");
        return false;
    }
    if (control.Info.isEmpty())
        control.Info = control.Version;
    return true;
}

bool IsNewerVersion(const QString& version, const TFileVersion& current)
{
    bool ok = false;
    const std::array<int, 4> offered = VersionParts(version, ok);
    const std::array<int, 4> own{current.Major, current.Minor, current.Release, current.Build};
    return ok && offered > own;
}

TWebDownload::TWebDownload(QNetworkAccessManager* manager, const QUrl& url, qint64 maxBytes, int deadlineMs,
                           QObject* parent)
    : QObject(parent), FUrl(url), FMaxBytes(maxBytes)
{
    QNetworkRequest request(url);
    // This ends the reply only after 20 s without any bytes; the deadline timer below bounds the
    // whole exchange, even for a server that trickles bytes.
    request.setTransferTimeout(InactivityTimeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = manager->get(request);
    FReply = reply;
    if (deadlineMs > 0) {
        FDeadline = new QTimer(this);
        FDeadline->setSingleShot(true);
        connect(FDeadline, &QTimer::timeout, this, [this, deadlineMs] {
            Abort(QStringLiteral("no complete answer within %1 s").arg(deadlineMs / 1000.0));
        });
        FDeadline->start(deadlineMs);
    }
    // A declared Content-Length above the limit ends the download before the body is read; without
    // the header, Take enforces the limit.
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] {
        bool known = false;
        const qint64 declared = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if (known && declared > FMaxBytes)
            Abort(QStringLiteral("the answer is larger than %1 bytes").arg(FMaxBytes));
    });
    connect(reply, &QNetworkReply::readyRead, this, &TWebDownload::Take);
    connect(reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
        if (OnProgress && Running())
            OnProgress(received, total);
    });
    connect(reply, &QNetworkReply::finished, this, &TWebDownload::Finished);
}

TWebDownload::~TWebDownload()
{
    // Disconnecting first keeps the finished signal raised by abort from reaching Finished and
    // OnDone while this object is being destroyed.
    if (FReply) {
        FReply->disconnect(this);
        FReply->abort();
        FReply->deleteLater();
    }
}

void TWebDownload::Abort(const QString& reason)
{
    if (!FReply)
        return;
    if (FError.isEmpty())
        FError = reason;
    FReply->abort(); // raises finished
    // abort usually reaches Finished through the finished signal, which clears FReply; if it did
    // not, Finished is called here so the download still ends.
    if (FReply)
        Finished();
}

void TWebDownload::Take()
{
    if (!FReply)
        return;
    FData += FReply->readAll();
    if (FData.size() > FMaxBytes) {
        FData.clear();
        Abort(QStringLiteral("the answer is larger than %1 bytes").arg(FMaxBytes));
    }
}

void TWebDownload::Finished()
{
    if (!FReply)
        return;
    QNetworkReply* reply = FReply;
    if (FError.isEmpty()) {
        // Drains bytes that arrived after the last readyRead.
        Take();
        if (reply->error() != QNetworkReply::NoError && FError.isEmpty())
            FError = reply->errorString();
    }
    // FReply is cleared before OnDone, so Running() is already false and a nested Abort or Take
    // returns at once; the local reply keeps the pointer for the cleanup.
    FReply = nullptr;
    reply->disconnect(this);
    reply->deleteLater();
    if (FDeadline)
        FDeadline->stop();
    if (!FError.isEmpty())
        FData.clear();
    if (OnDone)
        OnDone();
}

QByteArray FetchUrl(const QUrl& url, qint64 maxBytes, int deadlineMs, QString& error)
{
    if (!url.isValid() || url.isRelative()) {
        error = QStringLiteral("no valid address");
        return {};
    }
    // Locals are destroyed in reverse order, so the download and its reply go before the manager
    // that made them.
    QNetworkAccessManager manager;
    QEventLoop loop;
    TWebDownload download(&manager, url, maxBytes, deadlineMs);
    download.OnDone = [&loop] { loop.quit(); };
    // A download that has already ended raises no further OnDone to quit the loop.
    if (download.Running())
        loop.exec();
    error = download.Error();
    return download.Data();
}

bool TWebUpdate::NewVersionAvailable()
{
    // An empty address returns false with both answers empty.
    FNewVersionInfo.clear();
    FLastError.clear();
    if (URL.trimmed().isEmpty()) {
        Log(QStringLiteral("check skipped: no update address is set"));
        return false;
    }
    const QUrl url(URL.trimmed());
    const QByteArray text = FetchUrl(url, MaxControlFileBytes, DeadlineMs, FLastError);
    TUpdateControl control;
    // An empty answer that came with no reason gets one here.
    if (text.isEmpty() || !ParseUpdateControl(text, url, control, FLastError)) {
        if (FLastError.isEmpty())
            FLastError = QStringLiteral("the update information is empty");
        Log(QStringLiteral("check of %1 failed: %2").arg(url.toString(), FLastError));
        return false;
    }
    FNewVersionInfo = control.Info;
    const bool newer = IsNewerVersion(control.Version, ProgramFileVersion());
    Log(QStringLiteral("check of %1: version %2 offered, %3")
            .arg(url.toString(), control.Version, newer ? QStringLiteral("newer") : QStringLiteral("not newer")));
    return newer;
}

void TWebUpdate::Log(const QString& line) const
{
    if (LogFileName.isEmpty())
        return;
    QDir().mkpath(QFileInfo(LogFileName).absolutePath());
    QFile file(LogFileName);
    if (!file.open(QIODevice::Append | QIODevice::Text))
        return;
    file.write((QDateTime::currentDateTime().toString(Qt::ISODate) + QLatin1Char(' ') + line + QLatin1Char('\n'))
                   .toUtf8());
}
