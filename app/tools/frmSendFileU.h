#pragma once

#include "TForm.h"
#include "XwSendTally.h"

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
//
// Lines are handed to the link as it takes them, a few at a time, and the bar shows what
// the link has really sent. Stop and a close take back what has not gone out.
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

    // A send still has lines to hand over or lines waiting in the link.
    bool Sending() const;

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
    // Queues one line or hex chunk, followed by the tally; the link adds its own line end.
    virtual void SendText(const QString& text, const TXwSendTallyPtr& tally) = 0;
    // Takes the lines of the tally that have not gone out back from the link.
    virtual void WithdrawQueued(const TXwSendTally& tally) = 0;
    // The window is closing: the next request must create a new one.
    virtual void ForgetWindow() = 0;

private:
    void CreateControls(const QPixmap& picture);
    void FormClose(TObject* Sender, TCloseAction& Action);
    // A new send of `units` (lines, or bytes as hex) with `perLine` units in each line.
    void BeginSend(qint64 units, int perLine);
    // Ends the current send after the line going out.
    void StopSend();
    void HandOver(const QString& text);
    bool LinkHasRoom() const;
    void SendLinesNow();
    void SendHex(const QByteArray& bytes);
    // Calls sendNext whenever the link has room, until it has nothing left or the send is
    // stopped, the window answering in between; a window closed meanwhile is freed once
    // the loop ends.
    void RunSendLoop(const std::function<bool()>& sendNext);
    // Shows what has gone out; the watch ends once the send has nothing left anywhere.
    void WatchTick();

    bool FSTOP = false;          // ends a running send
    QStringList sList;           // the file's lines not yet handed to the link
    bool FPaced = false;         // text sent by Timer1, a line per tick
    bool FPaceByLink = false;    // paced send without a delay: as fast as the link takes lines
    bool FInLoop = false;        // "Open && Send" runs its loop
    bool FFreeAfterSend = false; // closed while the loop ran; freed once it has returned
    TXwSendTallyPtr FTally;      // what the link did with the current send's lines
    int FPerLine = 1;
    bool FPlaced = false; // the stored position has been applied
    QTimer* FWatch = nullptr;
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
