/*
 * Builds the UDP terminal frame: one row with the remote IP, remote port, an AT-command tick and a
 * server/client send choice, above a monospace text view that a TTerminalMarkup writes coloured
 * text into. RegisterUdpSendStringCallback stores the send callback and FrameClose empties it. The
 * remote-address hint is kept in two fields and mirrored into the address box's tooltip.
 */
#include "frameUDPTerminalU.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>

namespace {
const QString AtCommandPort = QStringLiteral("48899");
}

TframeUDPTerminal::TframeUDPTerminal(QWidget* AOwner)
    : QFrame(AOwner), Memo1(new QPlainTextEdit(this)), FMarkup(Memo1)
{
    setObjectName(QStringLiteral("frameUDPTerminal"));
    CreateControls();
}

TframeUDPTerminal::~TframeUDPTerminal() = default;

void TframeUDPTerminal::CreateControls()
{
    edRemoteIP = new QLineEdit(QStringLiteral("127.0.0.1"), this);
    edRemotePort = new QLineEdit(QStringLiteral("2200"), this);
    cbxAtcmd = new QCheckBox(QStringLiteral("AT cmd"), this);
    rbSendAsServer = new QRadioButton(QStringLiteral("as Server"), this);
    rbSendAsClient = new QRadioButton(QStringLiteral("as Client"), this);
    // Server mode is ticked at start. The two radio buttons share a parent, so ticking one clears
    // the other.
    rbSendAsServer->setChecked(true);
    Memo1->setFont(QFont(QStringLiteral("Courier New"), 10));

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("IP:"), this), 0, 0);
    grid->addWidget(edRemoteIP, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Port:"), this), 0, 2);
    grid->addWidget(edRemotePort, 0, 3);
    grid->addWidget(cbxAtcmd, 0, 4);
    grid->addWidget(rbSendAsServer, 0, 5);
    grid->addWidget(rbSendAsClient, 0, 6);
    grid->addWidget(Memo1, 1, 0, 1, 7);
    grid->setRowStretch(1, 1);

    connect(cbxAtcmd, &QCheckBox::toggled, this, [this] { cbxAtcmdClick(); });
}

void TframeUDPTerminal::AfterCreate()
{
}

void TframeUDPTerminal::RegisterUdpSendStringCallback(const TTerminalUdpSendCallback& aSendCallback)
{
    FTerminalUdpSendCallback = aSendCallback;
}

void TframeUDPTerminal::FrameClose()
{
    FTerminalUdpSendCallback = nullptr;
}

void TframeUDPTerminal::SendToTerminal(const QString& abuf, const QColor& acolor, TFontStyles fstyle, int fsize)
{
    FMarkup.Write(QStringLiteral("\n") + abuf + QStringLiteral("\n"), acolor, fstyle, fsize);
}

void TframeUDPTerminal::SetRemoteIPHint(const QString& hint, bool shown)
{
    FRemoteIPHint = hint;
    FRemoteIPHintShown = shown;
    // When the hint is not shown the tooltip is cleared, but the hint is kept, so RemoteIPHint
    // still returns it.
    edRemoteIP->setToolTip(shown ? hint : QString());
}

void TframeUDPTerminal::cbxAtcmdClick()
{
    if (cbxAtcmd->isChecked())
        edRemotePort->setText(AtCommandPort);
    // Unticking leaves the port text as it is and only makes the box editable again.
    edRemotePort->setReadOnly(cbxAtcmd->isChecked());
}
