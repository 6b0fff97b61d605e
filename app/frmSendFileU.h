#pragma once

#include "TForm.h"

#include <QStringList>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPixmap;
class QPushButton;
class QRadioButton;
class QTimer;
class TXwFormSR;
class TXwGauge;

// What the UART and UDP send-file windows share: the file dialog, the text send (all at
// once or one line per timer tick), the hex send (32 bytes of the file per line) and the
// controls. A kind adds the link it checks and sends through.
class TfrmSendFile : public TForm {
    Q_OBJECT
public:
    ~TfrmSendFile() override;

    // Handlers of the controls, callable as the user's action.
    void AdvGlowButton1Click(); // "Open && Send"
    void btnStopClick();
    void cbxDelayClick();
    void rbAsTextClick();
    void Timer1Timer();

    // A send runs inside "Open && Send".
    bool Sending() const { return FSending; }

    TXwGauge* bar = nullptr;
    QLabel* icon = nullptr;
    QPushButton* AdvGlowButton1 = nullptr;
    QRadioButton* rbAsText = nullptr;
    QRadioButton* rbAsHex = nullptr;
    QCheckBox* cbxDelay = nullptr;
    QLineEdit* edDelay = nullptr;
    QPushButton* btnStop = nullptr;
    TXwFormSR* XwFormSR1 = nullptr;
    QTimer* Timer1 = nullptr;

protected:
    TfrmSendFile(const QString& name, const QString& caption, const QPixmap& picture);

    // True when the link can take the file; otherwise it has said why.
    virtual bool LinkReady() = 0;
    // Sends one line or hex chunk; the link adds its own line end.
    virtual void SendText(const QString& text) = 0;
    // The window is closing: the next request must create a new one.
    virtual void ForgetWindow() = 0;

private:
    void CreateControls(const QPixmap& picture);
    void FormClose(TObject* Sender, TCloseAction& Action);
    void SendLinesNow();
    void SendHex(const QByteArray& bytes);
    // Calls sendNext until it has nothing left or Stop is pressed, the window answering in
    // between; a window closed meanwhile is freed once the loop ends.
    void RunSendLoop(const std::function<bool()>& sendNext);

    bool FSTOP = false;      // ends a running send
    QStringList sList;       // the file's lines not yet taken by the paced send
    int txtPos = 0;          // lines sent in the current text send
    bool FSending = false;
    bool FFreeAfterSend = false; // closed while a send ran; freed once it has returned
};

// Shows the window of a kind, creating it first when its reference is empty.
template <typename TWindow>
void ShowSendFileWindow(TWindow*& window)
{
    if (!window)
        window = new TWindow;
    window->show();
    window->raise();
    window->activateWindow();
}
