/*
 * A blocking update check. FetchUrl waits in a local event loop for one GET, ParseUpdateControl
 * reads key=value lines into a TUpdateControl, and IsNewerVersion compares up to four
 * dot-separated numbers with the program's version. TWebUpdate::NewVersionAvailable chains these
 * steps, keeping the offered version text and the failure reason. Log appends timestamped lines
 * for both this check and the wizard.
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

#include <array>
#include <memory>

namespace {
// A server that accepts the connection but never answers must not hold the check forever.
constexpr int TransferTimeoutMs = 20000;

// Examples: "2.0.52" gives {2,0,52,0} with ok true; "1.2.3.4.5" fails on its count; "2.x" fails at
// "x". Once ok turns false, the loop stops.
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

bool ParseUpdateControl(const QByteArray& text, const QUrl& base, TUpdateControl& control, QString& error)
{
    // Reset first, so keys missing from the text stay empty instead of keeping older values.
    control = {};
    for (const QByteArray& rawLine : text.split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Blank lines, comments, section headers and lines without "=" are skipped. Keys are
        // matched case-insensitively, and a repeated key overwrites the earlier one.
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
            const QByteArray digest = QByteArray::fromHex(value.toLatin1());
            // Both 64 characters and 32 decoded bytes are required; anything else leaves the
            // checksum empty.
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
    // std::array compares element by element from the left, so {2,0,0,1} is above {1,9,9,99}.
    const std::array<int, 4> own{current.Major, current.Minor, current.Release, current.Build};
    return ok && offered > own;
}

QByteArray FetchUrl(const QUrl& url, QString& error)
{
    // Relative addresses are refused because they have no server to ask.
    if (!url.isValid() || url.isRelative()) {
        error = QStringLiteral("no valid address");
        return {};
    }
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    request.setTransferTimeout(TransferTimeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // The reply is declared after the manager, so it is destroyed first.
    std::unique_ptr<QNetworkReply> reply(manager.get(request));
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The reply may already be finished, and then its signal would never reach the loop.
    if (!reply->isFinished())
        loop.exec();
    if (reply->error() != QNetworkReply::NoError) {
        error = reply->errorString();
        return {};
    }
    return reply->readAll();
}

bool TWebUpdate::NewVersionAvailable()
{
    FNewVersionInfo.clear();
    FLastError.clear();
    if (URL.trimmed().isEmpty()) {
        FLastError = QStringLiteral("no update address is set");
        Log(QStringLiteral("check skipped: ") + FLastError);
        return false;
    }
    const QUrl url(URL.trimmed());
    const QByteArray text = FetchUrl(url, FLastError);
    TUpdateControl control;
    // An empty body counts as a failure even when FetchUrl reported no error; the next line gives
    // it a reason.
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
    // The log's folder is created when missing; if the file still cannot be opened, the line is
    // silently dropped.
    QDir().mkpath(QFileInfo(LogFileName).absolutePath());
    QFile file(LogFileName);
    if (!file.open(QIODevice::Append | QIODevice::Text))
        return;
    // Each line starts with the local ISO date and time, and the file is written as UTF-8.
    file.write((QDateTime::currentDateTime().toString(Qt::ISODate) + QLatin1Char(' ') + line + QLatin1Char('\n'))
                   .toUtf8());
}
