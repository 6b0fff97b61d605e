#pragma once

#include "TerminalFrame.h"

#include <QByteArray>
#include <functional>

class QAction;
class QCheckBox;
class QLineEdit;
class QRadioButton;
class QSlider;

// Sends one text typed in the UDP terminal frame; the link decides its bytes.
using TTerminalUdpSendCallback = std::function<void(const QString& abuf)>;

// The UDP terminal: the view of received datagrams, the command line with its history, the
// peer every send goes to, the send mode, the AT command port and the Wi-Fi module search.
// Everything it sends goes through the registered callback.
class TframeUDPTerminal : public TTerminalFrame {
    Q_OBJECT
public:
    explicit TframeUDPTerminal(QWidget* AOwner);
    ~TframeUDPTerminal() override;

    QString aTermKey; // the last key typed into the view
    TTerminalUdpSendCallback FTerminalUdpSendCallback;
    const TTerminalUdpSendCallback& TerminalUdpSendCallback() const { return FTerminalUdpSendCallback; }
    void SetTerminalUdpSendCallback(const TTerminalUdpSendCallback& value) { FTerminalUdpSendCallback = value; }

    // Restores the settings, the history and the theme; called once after FXwFormSr is set.
    void AfterCreate();
    void RegisterUdpSendStringCallback(const TTerminalUdpSendCallback& aSendCallback);
    // Saves the settings, drops the history and the callback.
    void FrameClose();

    // One received datagram (aTxMode false).
    void TerminalTxRxString(const QString& abuf, bool aTxMode);
    // CR LF, the text and CR LF at the end of the view.
    void SendToTerminal(const QString& abuf, const QColor& acolor, TFontStyles fstyle, int fsize);

    // The hint of the remote address box names the chosen module; it is shown only
    // while it belongs to the address in the box.
    void SetRemoteIPHint(const QString& hint, bool shown);
    QString RemoteIPHint() const { return FRemoteIPHint; }
    bool RemoteIPHintShown() const { return FRemoteIPHintShown; }

    void ApplyTheme(bool dark) override;

    // Handlers of the controls, callable as a user's action.
    void btnSendClick();
    void Memo1KeyPress(const QString& key);
    void cbxAtcmdClick();
    void edRemoteIPExit();
    void AdvGlowButton2Click();
    void TrackBar1Change();
    void cbxUtf8Click();
    void DisplayasHEXClick();
    void cbFontNameChange();
    void cbFontSizeDropDown();
    void SaveLOGtofile1Click();
    void SaveHEXas1Click();
    void SendFile1Click();

    bool ThemeDark = false;

    QLineEdit* edRemoteIP = nullptr;
    QLineEdit* edRemotePort = nullptr;
    QCheckBox* cbxAtcmd = nullptr;
    QRadioButton* rbSendAsServer = nullptr;
    QRadioButton* rbSendAsClient = nullptr;
    QCheckBox* cbxUtf8 = nullptr;
    QCheckBox* cbxShowIpInfo = nullptr;
    QPushButton* AdvGlowButton2 = nullptr; // Wi-Fi search
    QSlider* TrackBar1 = nullptr;
    QAction* DisplayasHEX = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateControls();
    // The save dialog of both exports; an empty result means cancelled.
    QString AskSaveFile();
    void StoreExportFolder(const QString& chosen);

    QString FRemoteIPHint;
    bool FRemoteIPHintShown = false;
};
