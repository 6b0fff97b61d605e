#pragma once

#include "TForm.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TXwUDPS;
class TDropDownComboBox;
class TXwFormSR;

// The UDP terminal window: the local server's address, port, start and stop, the line ends
// of both directions, and the UDP terminal frame in pnlTerm.
class TfrmUDPTerminal : public TForm {
    Q_OBJECT
public:
    explicit TfrmUDPTerminal(QWidget* parent = nullptr);
    ~TfrmUDPTerminal() override;

    int Tag = 0;

    // The stopped or running picture and the lamp.
    void ShowServerRunning(bool running);

    // Handlers, callable as a user's action.
    void ComboBox1DropDown();
    // The local-address box: "0.0.0.0", "127.0.0.1", then the computer's addresses;
    // its text becomes the component's current address.
    void FillLocalAddresses(TXwUDPS* udp);
    void btnSrvStartClick();
    void rbLERXClick();
    void rbLERxNoneClick();
    void rbLETxNoneClick();

    QGroupBox* GroupBox2 = nullptr; // the server
    QLabel* Image0 = nullptr;       // server stopped
    QLabel* Image1 = nullptr;       // server running
    QLabel* pnlLED = nullptr;
    TDropDownComboBox* ComboBox1 = nullptr; // local address
    QLineEdit* edLocalRxPort = nullptr;
    QPushButton* btnSrvStart = nullptr;
    QGroupBox* GroupBox5 = nullptr; // line ends
    QLabel* Label7 = nullptr;
    QRadioButton* rbLERX = nullptr;
    QRadioButton* rbLETX = nullptr;
    QRadioButton* rbLERxNone = nullptr;
    QRadioButton* rbLERxCR = nullptr;
    QRadioButton* rbLERxCRLF = nullptr;
    QRadioButton* rbOwnerLineEndRx = nullptr;
    QLineEdit* edOwnerLERx = nullptr;
    QWidget* gbLETx = nullptr;
    QRadioButton* rbLETxNone = nullptr;
    QRadioButton* rbLETxCR = nullptr;
    QRadioButton* rbLETxCRLF = nullptr;
    QRadioButton* rbOwnerLineEndTx = nullptr;
    QLineEdit* edOwnerLETx = nullptr;
    QWidget* pnlTerm = nullptr;
    TXwFormSR* XwFormSR1 = nullptr;

private:
    void CreateControls();
    QWidget* CreateServerGroup();
    QWidget* CreateLineEndGroup();
    void FormCreate(TObject* Sender);
    void FormShow(TObject* Sender);
    void FormHide(TObject* Sender);
    void FormClose(TObject* Sender, TCloseAction& Action);
    void StoreLineEnds();
};

// Set by the main window before it closes the UDP window for good.
extern bool UdpWindowFinalClose;
// Set by the window's first show.
extern bool UdpWindowShown;
