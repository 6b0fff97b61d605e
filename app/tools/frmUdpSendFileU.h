#pragma once

#include "frmSendFileU.h"

// "UDP Send File": sends a file as the UDP server's datagrams to the remote address and
// port of the UDP terminal.
class TfrmUdpSendFile : public TfrmSendFile {
    Q_OBJECT
public:
    TfrmUdpSendFile();

protected:
    bool LinkReady() override;
    void SendText(const QString& text, const TXwSendTallyPtr& tally) override;
    void WithdrawQueued(const TXwSendTally& tally) override;
    void ForgetWindow() override;
};

extern TfrmUdpSendFile* frmUdpSendFile;

// Creates the "UDP Send File" window when none exists, then shows and raises it.
void ShowUdpSendFileWindow();
// The open window, or nullptr.
QWidget* UdpSendFileWindow();
