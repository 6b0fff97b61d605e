#pragma once

#include "TerminalFrame.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QStringList>
#include <functional>

class QAction;
class QCheckBox;
class QLabel;
class QTimer;

// Sends one text typed in a terminal frame; the link decides its bytes.
using TTerminalSendCallback = std::function<void(const QString& abuf)>;

// What the serial terminal frame reads from the serial window and does through the serial
// port and the tool windows. The frame wires every entry itself; tests replace them. An
// empty entry does nothing.
struct TSerialTerminalLinks {
    std::function<bool()> Autoscroll;          // serial window's "Autoscroll"
    std::function<bool()> Colors;              // serial window's "Colors"
    std::function<bool()> Timestamps;          // serial window's "Timestamps"
    std::function<bool()> WindowVisible;       // the serial window is shown
    std::function<void(const QString&)> ShowPortName; // serial window's port box
    std::function<QStringList()> AvailableComPorts;
    std::function<void(const QString&)> SendStringWithoutLineEnd;
    std::function<void()> ShowScriptTool;      // AT script tool, normal state, shown
    std::function<void()> ShowUartSendFile;
    std::function<QWidget*()> UartSendFileWindow; // the send-file window when it exists
};

// The serial terminal's view and command line.
class TframeTerminal : public TTerminalFrame {
    Q_OBJECT
public:
    explicit TframeTerminal(QWidget* AOwner);
    ~TframeTerminal() override;

    TTerminalSendCallback FTerminalSendCallback;
    const TTerminalSendCallback& TerminalSendCallback() const { return FTerminalSendCallback; }
    void SetTerminalSendCallback(const TTerminalSendCallback& value) { FTerminalSendCallback = value; }

    TSerialTerminalLinks Links;

    // Restores the settings, the history and the theme; called once after FXwFormSr is set.
    void AfterCreate();
    void RegisterSendStringCallback(const TTerminalSendCallback& aSendCallback);
    // Saves the settings, drops the history and the callback.
    void FrameClose();

    // One block of received text (aTxMode false) or the echo of a sent line (true).
    void TerminalTxRxString(const QString& abuf, bool aTxMode);
    // CR LF, the text and CR LF at the end of the view in the given colour, style and size.
    void SendToTerminal(const QString& abuf, const QColor& acolor, TFontStyles fstyle, int fsize);
    // The same with CR LF before the text only.
    void SendToTerminal2(const QString& abuf, const QColor& acolor, TFontStyles fstyle, int fsize);

    // Handlers of the controls, callable as a user's action.
    void btnSendClick();
    void cbxChangeFontClick();
    void cbFontNameChange();
    void SendATcommandsscript1Click();
    void SaveLOGtofile1Click();
    void SendFile1Click();
    void SaveHEXas1Click();
    void Timer1Timer();

    QLabel* Label5 = nullptr;
    QCheckBox* cbxChangeFont = nullptr;
    QAction* SendATcommandsscript1 = nullptr;
    QTimer* Timer1 = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateControls();
    void WireDefaultLinks();
    void Memo1KeyPress(const QString& key);
    void WriteToTerminal(const QString& text, const QColor& color, TFontStyles style, int size);
    void BeginViewUpdate();
    void EndViewUpdate();
    void ResumeRedraw();
    void ScrollToEndIfAutoscroll();
    // The save dialog of both exports; an empty result means cancelled.
    QString AskSaveFile(const QString& folderKey);

    int FUpdateDepth = 0;
    QTimer* FRedrawTimer = nullptr;  // resumes a redraw that came too soon after the last
    QElapsedTimer FSinceRedraw;
    int FTimerTicks = 0;      // visible ticks of the start-up timer
    bool FSessionWritten = false; // the view holds the session's text, not just the help
};
