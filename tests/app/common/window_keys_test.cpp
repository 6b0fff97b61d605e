// Keys and selections as a user meets them, keys given to the window as a keyboard gives
// them: Return presses the default button where no control takes it and leaves a typed box
// alone, the script tool's open dialog adds ".asc", and a selected list row keeps its highlight.
#include "script_tool_fixture.h"

#include "BootloadDefs.h"
#include "TypeKeys.h"
#include "UdpPorts.h"
#include "XwGauge.h"
#include "frmATcommandsScriptU.h"
#include "frmWiFiListU.h"

#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QNetworkDatagram>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>
#include <QUdpSocket>

namespace {

// The colour a list paints in the middle of a row's empty end of a column.
QColor RowColor(QTreeWidget* view, QTreeWidgetItem* row, int column)
{
    const QRect cell = view->visualItemRect(row);
    const int x = view->header()->sectionViewportPosition(column) + view->header()->sectionSize(column) - 4;
    return view->viewport()->grab().toImage().pixelColor(x, cell.center().y());
}

void ExpectHighlighted(QTreeWidget* view, QTreeWidgetItem* selected, QTreeWidgetItem* other, int column)
{
    const QColor highlight = RowColor(view, selected, column);
    EXPECT_NE(highlight, RowColor(view, other, column));
    EXPECT_TRUE(highlight == view->palette().color(QPalette::Active, QPalette::Highlight)
                || highlight == view->palette().color(QPalette::Inactive, QPalette::Highlight))
        << highlight.name().toStdString();
}

} // namespace

using WindowKeys = ToolFilesTest;

TEST_F(WindowKeys, ReturnInTheScriptToolPressesTheFocusedButtonOrSend)
{
    CreateForm1();
    TfrmATcommandsScript* tool = frmATcommandsScript;
    tool->show();
    struct Case {
        QWidget* Focus;
        int Boxes;   // "Nothing to send!" from SEND
        int Dialogs; // the open dialog of "Load from file"
        QString Text;
    };
    const QList<Case> cases{
        {tool->btnSend, 1, 0, {}},                         // SEND has the focus from the show
        {tool->pbar, 1, 0, {}},                            // a control that takes no Return
        {tool->btnOpenHex, 0, 1, {}},                      // a focused button takes it itself
        {tool->Memo1, 0, 0, QStringLiteral("\n")},         // the editor breaks the line
    };
    for (const Case& c : cases) {
        Boxes.clear();
        Dialogs.clear();
        tool->Memo1->clear();
        c.Focus->setFocusPolicy(c.Focus->focusPolicy() == Qt::NoFocus ? Qt::StrongFocus : c.Focus->focusPolicy());
        ASSERT_TRUE(FocusOn(c.Focus));
        PressReturn(c.Focus);
        WaitUntil([&] { return Boxes.size() + Dialogs.size() > 0; }, c.Boxes + c.Dialogs > 0 ? 3000 : 300);
        EXPECT_EQ(Boxes.size(), c.Boxes) << c.Focus->metaObject()->className();
        if (c.Boxes > 0) {
            EXPECT_EQ(Boxes.value(0).Text, QStringLiteral("Nothing to send!"));
        }
        EXPECT_EQ(Dialogs.size(), c.Dialogs) << c.Focus->metaObject()->className();
        EXPECT_EQ(tool->Memo1->toPlainText(), c.Text);
    }
}

TEST_F(WindowKeys, ReturnInTheUdpPeerBoxesSendsTheCommandLine)
{
    QUdpSocket peer;
    ASSERT_TRUE(peer.bind(QHostAddress::LocalHost, 0));
    ShowForm1();
    UdpTerminalFrame->rbSendAsClient->setChecked(true);
    UdpTerminalFrame->edRemoteIP->setText(QStringLiteral("127.0.0.1"));
    UdpTerminalFrame->edRemotePort->setText(QString::number(peer.localPort()));
    for (QLineEdit* box : {UdpTerminalFrame->edRemoteIP, UdpTerminalFrame->edRemotePort}) {
        UdpTerminalFrame->cbATcmd->setEditText(QStringLiteral("AT+GMR"));
        ASSERT_TRUE(FocusOn(box));
        PressReturn(box);
        ASSERT_TRUE(WaitUntil([&] { return peer.hasPendingDatagrams(); })) << box->accessibleName().toStdString();
        EXPECT_TRUE(peer.receiveDatagram().data().startsWith("AT+GMR"));
    }
}

// Return in the other editable boxes of the serial and UDP windows keeps what was typed: the
// box picks no listed entry for it, nothing connects and nothing is sent.
TEST_F(WindowKeys, ReturnInTheOtherEditableBoxesKeepsTheTypedText)
{
    ShowForm1();
    RS232Window->cbComPort->addItems({QStringLiteral("/dev/orvik-a"), QStringLiteral("/dev/orvik-b")});
    UdpWindow->ComboBox1->addItems({QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.2")});
    const struct {
        QComboBox* Box;
        QString Typed; // a listed entry other than the current one
    } cases[] = {
        {RS232Window->cbComPort, QStringLiteral("/dev/orvik-b")},
        {RS232Window->ComboBox1, QStringLiteral("9600")},
        {UdpWindow->ComboBox1, QStringLiteral("127.0.0.2")},
    };
    for (const auto& c : cases) {
        c.Box->setCurrentIndex(0);
        QSignalSpy activated(c.Box, &QComboBox::activated);
        TypeOver(c.Box, c.Typed);
        PressReturn(c.Box);
        PressKeypadEnter(c.Box);
        EXPECT_EQ(c.Box->currentText(), c.Typed);
        EXPECT_EQ(c.Box->currentIndex(), 0) << c.Typed.toStdString();
        EXPECT_EQ(activated.count(), 0) << c.Typed.toStdString();
        EXPECT_TRUE(c.Box->window()->isVisible());
    }
    EXPECT_FALSE(Form1->XwComPort1->Active());
    EXPECT_TRUE(Boxes.isEmpty()); // a send "as Server" with the server stopped shows a box
}

// Alt with a page's underlined letter opens that page, as it starts/stops the UDP server.
TEST_F(WindowKeys, AltWithTheUnderlinedLetterOpensEachPage)
{
    ShowForm1();
    Form1->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form1));
    for (int page = Form1->PC->count() - 1; page >= 0; --page) {
        const QString caption = Form1->PC->tabText(page);
        const qsizetype amp = caption.indexOf(QLatin1Char('&'));
        ASSERT_GE(amp, 0) << caption.toStdString();
        PressKey(Form1, QTest::asciiToKey(caption.at(amp + 1).toLatin1()), Qt::AltModifier);
        EXPECT_EQ(Form1->PC->currentIndex(), page) << caption.toStdString();
    }

    UdpWindow->ComboBox1->setEditText(QStringLiteral("127.0.0.1"));
    UdpWindow->edLocalRxPort->setText(FreeUdpPort());
    ASSERT_TRUE(FocusOn(UdpTerminalFrame->edRemoteIP));
    PressKey(UdpWindow, Qt::Key_T, Qt::AltModifier);
    EXPECT_TRUE(WaitUntil([] { return UdpWindow->btnSrvStart->text() == QStringLiteral("S&TOP"); }));
    PressKey(UdpWindow, Qt::Key_T, Qt::AltModifier);
    EXPECT_TRUE(WaitUntil([] { return UdpWindow->btnSrvStart->text() == QStringLiteral("S&TART"); }));
}

TEST_F(WindowKeys, TheScriptOpenDialogAddsTheScriptExtension)
{
    WriteFile(QStringLiteral("s1.asc"), "AT+GMR\r\nAT\r\n");
    CreateForm1();
    DialogHooks().FileDialog = nullptr; // the real dialog, typed into as a user does
    QStringList errors;
    int tries = 0;
    QTimer typist;
    QObject::connect(&typist, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            errors << box->text();
            box->reject();
        } else if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            // A dialog that does not take the name stays open; it is given up after a while.
            if (!errors.isEmpty() || ++tries > 50) {
                errors << QStringLiteral("the dialog did not open \"s1\"");
                dialog->reject();
                return;
            }
            dialog->setDirectory(Folder());
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            if (!name)
                return;
            name->setText(QStringLiteral("s1")); // typed, as a user does
            QMetaObject::invokeMethod(dialog, "accept"); // as the Open button does
        }
    });
    typist.start(20);
    frmATcommandsScript->btnOpenHexClick();
    typist.stop();
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(frmATcommandsScript->Memo1->toPlainText(), QStringLiteral("AT+GMR\nAT"));
}

TEST_F(WindowKeys, SelectedListRowsKeepTheirHighlight)
{
    ShowForm1();
    QList<TWIFIitem> modules;
    modules.append({QStringLiteral("127.0.0.2"), QStringLiteral("48899"), QStringLiteral("UDP"), QStringLiteral("srv"),
                    QStringLiteral("115200"), QStringLiteral("ESP_1"), true});
    modules.append({QStringLiteral("127.0.0.3"), QStringLiteral("48899"), QStringLiteral("UDP"), QStringLiteral("srv"),
                    QStringLiteral("115200"), QStringLiteral("ESP_2"), true});
    Form1->XwBootload1GetWiFiList(nullptr, modules, int(modules.size()));
    frmWiFiList->show();
    QTreeWidget* list = frmWiFiList->ListView1;
    list->setCurrentItem(list->topLevelItem(0));
    ExpectHighlighted(list, list->topLevelItem(0), list->topLevelItem(1), 2);

    for (const char* line : {"+CWLAP:(3,\"Home\",-48,11)", "+CWLAP:(4,\"Shop\",-67,6)"})
        Form1->XwComPort1RxString(nullptr, QByteArray(line) + "\r\n");
    Form1->PC->setCurrentWidget(Form1->grSTAconfig->parentWidget());
    QTreeWidget* networks = Form1->ListView1;
    networks->setCurrentItem(networks->topLevelItem(1));
    ExpectHighlighted(networks, networks->topLevelItem(1), networks->topLevelItem(0), 1);
}
