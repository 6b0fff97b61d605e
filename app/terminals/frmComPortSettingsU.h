#pragma once

#include "TForm.h"
#include "XwComPort.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class TXwFormSR;

// The modal dialog with the parity and stop-bit choices for the next connect.
class TfrmComPortSettings : public TForm {
    Q_OBJECT
public:
    explicit TfrmComPortSettings(QWidget* parent = nullptr);
    ~TfrmComPortSettings() override;

    // The choices as the serial port takes them at the next connect.
    TParityBits ParityBits() const;
    TStopBits StopBits() const;

    // Handlers, callable as a user's action.
    void btnConnectClick();
    void AdvGlowButton1Click();

    QGroupBox* GroupBox1 = nullptr;
    QLabel* lbUartBaud = nullptr;
    QComboBox* cbxUartBaud = nullptr;
    QLabel* lbUartDataBits = nullptr;
    QComboBox* cbxUartDataBits = nullptr;
    QComboBox* cbxUartStopBits = nullptr;
    QComboBox* cbxUartParity = nullptr;
    QLabel* lbUartFlowControl = nullptr;
    QComboBox* cbxUartFlowControl = nullptr;
    QPushButton* AdvGlowButton1 = nullptr; // "Cancel"
    QPushButton* btnConnect = nullptr;      // "OK"
    TXwFormSR* XwFormSR1 = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void CreateControls();
    void FormCreate(TObject* Sender);
    void FormShow(TObject* Sender);
    void FormClose(TObject* Sender, TCloseAction& Action);
    // Esc closes the dialog; true when the key was taken.
    bool FormKeyPress(QKeyEvent* event);

    // The choices shown when the dialog opened, for "Cancel".
    int FShownParity = 0;
    int FShownStopBits = 0;
};

extern TfrmComPortSettings* frmComPortSettings;
