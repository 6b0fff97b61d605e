#pragma once

#include "TForm.h"

#include <QPoint>
#include <optional>

class QFrame;
class TWebImage;
class TXwFormSR;

// The advertisement window: borderless, on top, shown once its picture has arrived.
// Dragged with the left mouse button; it has no close control.
class Tfrm_reklama : public TForm {
    Q_OBJECT
public:
    explicit Tfrm_reklama(QWidget* parent = nullptr);
    ~Tfrm_reklama() override;

    void FormShow(TObject* Sender);
    void WebImage1DownLoadComplete(TObject* Sender);
    void WebImage1MouseDown(TObject* Sender, Qt::MouseButton Button, QPoint Pos);

    TXwFormSR* XwFormSR1 = nullptr;
    QFrame* Panel1 = nullptr;
    TWebImage* WebImage1 = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Where the mouse holds the window while it is dragged by hand.
    std::optional<QPoint> FDragOffset;
};

extern Tfrm_reklama* frm_reklama;

// The picture's address from a window's settings store ("advert_url"); empty, as it is
// unless the user sets it, turns it off.
QString AdvertisementUrl(const TXwFormSR* store);

// Starts loading the picture into frm_reklama, which shows itself once it has arrived;
// nothing when no address is set, a download runs or Shift is held.
void StartAdvertisementDownload(const TXwFormSR* store);
