#pragma once

#include "frmSendFileU.h"

// "UART Send File": sends a file through the main window's serial port.
class TfrmUartSendFile : public TfrmSendFile {
    Q_OBJECT
public:
    TfrmUartSendFile();

protected:
    bool LinkReady() override;
    void SendText(const QString& text, const TXwSendTallyPtr& tally) override;
    void WithdrawQueued(const TXwSendTally& tally) override;
    void ForgetWindow() override;
};

extern TfrmUartSendFile* frmUartSendFile;

// Creates the "UART Send File" window when none exists, then shows and raises it.
void ShowUartSendFileWindow();
// The open window, or nullptr.
QWidget* UartSendFileWindow();
