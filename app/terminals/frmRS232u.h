#pragma once

#include "TForm.h"

#include <QComboBox>
#include <QFrame>
#include <functional>

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTimer;
class TXwFormSR;

// An editable combo box that reports its drop-down and the mouse entering it.
class TDropDownComboBox : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;
    std::function<void()> OnDropDown;
    std::function<void()> OnMouseEnter;
    void showPopup() override;

protected:
    void enterEvent(QEnterEvent* event) override;
};

// A balloon with a picture, a bold title and a text, pointing at a control; it hides
// itself after a while.
class TBalloonHint : public QFrame {
    Q_OBJECT
public:
    explicit TBalloonHint(QWidget* parent = nullptr);
    void ShowHint(QWidget* at, const QString& title, const QString& text, const QPixmap& picture, int hideAfterMs);
    void HideHint();
    QString Title() const;
    QString Text() const;

private:
    QLabel* FPicture;
    QLabel* FTitle;
    QLabel* FText;
    QTimer* FHideTimer;
};

// The serial terminal window: port, speed, line end, connect, resets, "+++", UTF-8,
// and the serial terminal frame in pnlTerm.
class TfrmRS232 : public TForm {
    Q_OBJECT
public:
    explicit TfrmRS232(QWidget* parent = nullptr);
    ~TfrmRS232() override;

    int Tag = 0;

    // The serial window's side of the connection state: lamp, button, pictures, "UART".
    void ShowConnectionState(bool connected);
    // The lower gradient colour of the connect button.
    QColor ConnectButtonMirrorColor() const { return FConnectMirrorTo; }
    // The line end of the echo of sent lines, as the line-end buttons choose it.
    QString EchoLineEnd() const;

    // Handlers, callable as a user's action.
    void btnConnectClick();
    void AdvGlowButton1Click();
    void btnResetClick();
    void btnTransparentOFFClick();
    void btnUartSettingsClick();
    void cbComPortChange();
    void cbComPortDropDown();
    void cbComPortMouseEnter();
    void rbLineEndCRLFClick(QRadioButton* Sender);
    void cbxClearOnConnectClick();
    void cbxUtf8Click();

    TDropDownComboBox* cbComPort = nullptr;
    QComboBox* ComboBox1 = nullptr; // speed
    QPushButton* btnConnect = nullptr;
    QFrame* pnlComPort = nullptr;
    QLabel* imgRS232_OFF = nullptr;
    QLabel* imgRS232_ON = nullptr;
    QLabel* lbUART = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QRadioButton* rbLineEndCRLF = nullptr;
    QRadioButton* rbLineEndCR = nullptr;
    QRadioButton* rbLineEndLF = nullptr;
    QRadioButton* rbLineEndNONE = nullptr;
    QPushButton* btnUartSettings = nullptr;
    QPushButton* AdvGlowButton1 = nullptr; // soft reset
    QPushButton* btnReset = nullptr;
    QPushButton* btnTransparentOFF = nullptr;
    QCheckBox* cbxAutoscroll = nullptr;
    QCheckBox* cbxColors = nullptr;
    QCheckBox* cbxTimeStamps = nullptr;
    QCheckBox* cbxClearOnConnect = nullptr;
    QCheckBox* cbxUtf8 = nullptr;
    QWidget* pnlTerm = nullptr;
    TBalloonHint* BalloonHint1 = nullptr;
    TXwFormSR* XwFormSR1 = nullptr;

private:
    void CreateControls();
    void FormShow(TObject* Sender);
    void FormHide(TObject* Sender);
    void FormClose(TObject* Sender, TCloseAction& Action);

    bool hres_state = false;
    QColor FConnectMirrorTo;
};

// Set by the main window before it closes the serial window for good.
extern bool RS232WindowFinalClose;
// Set by the window's first show.
extern bool RS232WindowShown;
