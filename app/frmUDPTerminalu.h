#pragma once

#include "TForm.h"

class QComboBox;
class QLineEdit;
class TXwFormSR;

// The UDP terminal window: the local server's address and port, and the UDP terminal
// frame in pnlTerm.
class TfrmUDPTerminal : public TForm {
    Q_OBJECT
public:
    explicit TfrmUDPTerminal(QWidget* parent = nullptr);
    ~TfrmUDPTerminal() override;

    int Tag = 0;

    QComboBox* ComboBox1 = nullptr; // local address
    QLineEdit* edLocalRxPort = nullptr;
    QWidget* pnlTerm = nullptr;
    TXwFormSR* XwFormSR1 = nullptr;

private:
    void CreateControls();
    void FormShow(TObject* Sender);
    void FormClose(TObject* Sender, TCloseAction& Action);
};

// Set by the main window before it closes the UDP window for good.
extern bool UdpWindowFinalClose;
// Set by the window's first show.
extern bool UdpWindowShown;
