/*
 * A label that downloads a picture from an address and shows it. Only the newest download counts:
 * LoadFromURL aborts the previous one, and DownloadFinished ignores any reply that is no longer
 * FReply.
 */
#include "WebImage.h"

#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPixmap>

namespace {
constexpr int TransferTimeoutMs = 30000;
}

TWebImage::TWebImage(QWidget* parent) : QLabel(parent), FManager(new QNetworkAccessManager(this)) {}

void TWebImage::LoadFromURL(const QString& url)
{
    // An aborted reply ends with an error, so its picture is never shown.
    if (FReply)
        FReply->abort();
    QNetworkRequest request{QUrl(url)};
    request.setTransferTimeout(TransferTimeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = FManager->get(request);
    FReply = reply;
    // The captured reply lets DownloadFinished compare it with FReply.
    connect(reply, &QNetworkReply::finished, this, [this, reply] { DownloadFinished(reply); });
}

void TWebImage::DownloadFinished(QNetworkReply* reply)
{
    reply->deleteLater();
    if (reply != FReply)
        return; // dropped for a newer download
    FReply = nullptr;
    QPixmap picture;
    // A network error or data that is not a picture leaves the current pixmap in place and raises
    // no OnDownLoadComplete.
    if (reply->error() != QNetworkReply::NoError || !picture.loadFromData(reply->readAll()))
        return;
    setPixmap(picture);
    if (OnDownLoadComplete)
        OnDownLoadComplete(this);
}

void TWebImage::mousePressEvent(QMouseEvent* event)
{
    // The label's own handling runs first, then OnMouseDown receives the button and the point in
    // widget coordinates.
    QLabel::mousePressEvent(event);
    if (OnMouseDown)
        OnMouseDown(this, event->button(), event->position().toPoint());
}
