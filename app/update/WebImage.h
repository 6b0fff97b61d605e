#pragma once

#include "Events.h"

#include <QLabel>
#include <QPointer>
#include <functional>

class QNetworkAccessManager;
class TWebDownload;

// A picture fetched from a web address in the background. Shows it unscaled once it has
// arrived whole and decodes; a failed, oversized or overdue download or undecodable data
// leaves it empty.
class TWebImage : public QLabel {
    Q_OBJECT
public:
    explicit TWebImage(QWidget* parent = nullptr);

    // Starts the download; a running one is dropped first.
    void LoadFromURL(const QString& url);
    // A download is running.
    bool Busy() const;

    TNotifyEvent OnDownLoadComplete;
    std::function<void(TObject* Sender, Qt::MouseButton Button, QPoint Pos)> OnMouseDown;

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    void DownloadFinished(TWebDownload* download);

    QNetworkAccessManager* FManager;
    QPointer<TWebDownload> FDownload;
};
