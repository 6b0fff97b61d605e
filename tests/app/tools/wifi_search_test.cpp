// The Wi-Fi module search as the user runs it from the UDP terminal, with module
// stand-ins and other hosts on the loopback network.
#include "form1_fixture.h"

#include "../../bootload/chatty_host_fixture.h"
#include "../../bootload/module_sim_fixture.h"
#include "XwBootLoad.h"
#include "frmUDPTerminalu.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <string>
#include <vector>

namespace {

class WiFiSearchTest : public Form1Fixture {
protected:
    void SetUp() override
    {
        Form1Fixture::SetUp();
        WriteSetting(DiscoveryTargetKey, QStringLiteral("127.255.255.255:%1").arg(Port));
    }

    void TearDown() override
    {
        Form1Fixture::TearDown();
        RestoreCursors();
    }

    TModuleSimConfig ModuleAt(const char* address, TModuleKind kind, const char* name) const
    {
        TModuleSimConfig config;
        config.Address = QLatin1String(address);
        config.Port = Port;
        config.Kind = kind;
        config.Name = name;
        return config;
    }

    // The user presses " WiFi Search " in the UDP terminal of the shown main window.
    static void Search()
    {
        UdpWindow->ComboBox1->setEditText(QStringLiteral("0.0.0.0"));
        UdpTerminalFrame->AdvGlowButton2->click();
    }

    // The search has ended: the list has come and the main window takes input again.
    static bool SearchEnded()
    {
        return WaitUntil([] { return List()->isVisible() && Form1->isEnabled() && Form1->XwBootload1->XwBootCanClose; },
                         15000);
    }

    static QTreeWidget* List() { return frmWiFiList->ListView1; }
    // The rows as the user reads them: IP, port, name and baud rate.
    static std::vector<std::string> Rows()
    {
        std::vector<std::string> rows;
        for (int i = 0; i < List()->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* row = List()->topLevelItem(i);
            const QStringList cells = {row->text(1), row->text(2), row->text(3), row->text(4)};
            rows.push_back(cells.join(QLatin1Char(' ')).toStdString());
        }
        return rows;
    }

    static void DoubleClickRow(int row)
    {
        const QRect rect = List()->visualItemRect(List()->topLevelItem(row));
        QTest::mouseDClick(List()->viewport(), Qt::LeftButton, {}, rect.center());
        QCoreApplication::sendPostedEvents();
    }

    const quint16 Port = UnusedUdpPort();
};

// The search ends on its own while the host still answers: the module beside it is
// listed, and the main window, which waits for the search, closes again.
TEST_F(WiFiSearchTest, HostAnsweringWithoutEndHoldsTheCloseOnlyUntilTheSearchEnds)
{
    TModuleSim module(ModuleAt("127.0.0.2", TModuleKind::Esp, "Esp"));
    TChattyHostConfig config;
    config.Port = Port;
    config.PeriodMs = 20;
    config.MaxRunMs = 30000;
    config.MaxAnswers = config.MaxRunMs / config.PeriodMs;
    const TChattyHost host(config);
    ASSERT_TRUE(module.Bound() && host.Bound());
    ShowForm1();

    Search();
    EXPECT_FALSE(CloseForm1());
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_EQ(Boxes[0].Text, QStringLiteral("Wait for XwBootloader Thread end"));

    ASSERT_TRUE(SearchEnded()) << host.AnswersSent() << " answers sent";
    EXPECT_LT(host.AnswersSent(), config.MaxAnswers); // still answering
    EXPECT_EQ(Rows(), std::vector<std::string>({"127.0.0.2 8899 Esp 115200"}));
    EXPECT_TRUE(CloseForm1());
    EXPECT_EQ(Boxes.size(), 1);
}

// A module whose text lacks fields is left out; the modules after it in the list are
// shown whole and can be chosen.
TEST_F(WiFiSearchTest, ShortModuleTextCostsOnlyItsOwnRow)
{
    TModuleSimConfig shortText = ModuleAt("127.0.0.2", TModuleKind::Esp, "Short");
    shortText.EspAnswer = "Short:ext#info: 8899,UDP,";
    TModuleSim shortModule(shortText);
    TModuleSim esp(ModuleAt("127.0.0.3", TModuleKind::Esp, "Esp"));
    TModuleSim atCommand(ModuleAt("127.0.0.4", TModuleKind::AtCommand, "Quarvel"));
    ASSERT_TRUE(shortModule.Bound() && esp.Bound() && atCommand.Bound());
    ShowForm1();

    Search();
    ASSERT_TRUE(SearchEnded());
    EXPECT_EQ(Rows(), std::vector<std::string>({"127.0.0.3 8899 Esp 115200", "127.0.0.4 8899 Quarvel 115200"}));

    DoubleClickRow(1);
    EXPECT_EQ(UdpTerminalFrame->edRemoteIP->text().toStdString(), "127.0.0.4");
    EXPECT_EQ(Form1->XwBootload1->RemotePort(), QStringLiteral("8899"));
    ASSERT_TRUE(WaitUntil([] { return Form1->XwBootload1->WiFiActive(); }, 15000));
    EXPECT_EQ(TfrmWiFiList::RowPicture(List()->topLevelItem(1)), TfrmWiFiList::ConnectedPicture);
}

} // namespace
