#include "WebImage.h"

#include "WebUpdate.h"

#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QPixmap>

namespace {
// A 220 x 150 picture is a few kilobytes; nothing larger is taken, and a server that
// dawdles does not keep the download running for ever.
constexpr qint64 MaxPictureBytes = 4 * 1024 * 1024;
constexpr int DeadlineMs = 30000;
} // namespace

TWebImage::TWebImage(QWidget* parent) : QLabel(parent), FManager(new QNetworkAccessManager(this)) {}

void TWebImage::LoadFromURL(const QString& url)
{
    delete FDownload; // a running one is dropped
    auto* download = new TWebDownload(FManager, QUrl(url), MaxPictureBytes, DeadlineMs, this);
    FDownload = download;
    download->OnDone = [this, download] { DownloadFinished(download); };
}

bool TWebImage::Busy() const
{
    return FDownload && FDownload->Running();
}

void TWebImage::DownloadFinished(TWebDownload* download)
{
    download->deleteLater();
    FDownload = nullptr;
    QPixmap picture;
    if (!download->Error().isEmpty() || !picture.loadFromData(download->Data()))
        return;
    setPixmap(picture);
    if (OnDownLoadComplete)
        OnDownLoadComplete(this);
}

void TWebImage::mousePressEvent(QMouseEvent* event)
{
    QLabel::mousePressEvent(event);
    if (OnMouseDown)
        OnMouseDown(this, event->button(), event->position().toPoint());
}
