#pragma once

#include "TerminalMarkup.h"

#include <QByteArray>
#include <QFrame>
#include <functional>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class TXwFormSR;

// Sends one text typed in the UDP terminal frame; 8-bit text in the system code page.
using TTerminalUdpSendCallback = std::function<void(const QByteArray& abuf)>;

// The UDP terminal's view, peer address and send mode.
class TframeUDPTerminal : public QFrame {
    Q_OBJECT
public:
    explicit TframeUDPTerminal(QWidget* AOwner);
    ~TframeUDPTerminal() override;

    TXwFormSR* FXwFormSr = nullptr; // the main window's settings store, lent
    TTerminalUdpSendCallback FTerminalUdpSendCallback;

    void AfterCreate();
    void RegisterUdpSendStringCallback(const TTerminalUdpSendCallback& aSendCallback);
    void FrameClose();
    // CR LF, the text and CR LF at the end of the view.
    void SendToTerminal(const QString& abuf, const QColor& acolor, TFontStyles fstyle, int fsize);

    // The hint of the remote address box names the chosen module; it is shown only
    // while it belongs to the address in the box.
    void SetRemoteIPHint(const QString& hint, bool shown);
    QString RemoteIPHint() const { return FRemoteIPHint; }
    bool RemoteIPHintShown() const { return FRemoteIPHintShown; }

    // "AT cmd" ticked: modules listen for AT commands on 48899, so the port is fixed.
    void cbxAtcmdClick();

    QPlainTextEdit* Memo1 = nullptr;
    QLineEdit* edRemoteIP = nullptr;
    QLineEdit* edRemotePort = nullptr;
    QCheckBox* cbxAtcmd = nullptr;
    QRadioButton* rbSendAsServer = nullptr;
    QRadioButton* rbSendAsClient = nullptr;

private:
    void CreateControls();
    TTerminalMarkup FMarkup;
    QString FRemoteIPHint;
    bool FRemoteIPHintShown = false;
};
