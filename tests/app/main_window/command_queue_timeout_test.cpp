// A custom button's sequence against a module that takes its time to join a network: the
// queue's time-out drops what is left and the serial view names what never went out.
#include "AtModuleDouble.h"
#include "form1_fixture.h"

#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>

#include <memory>

namespace {

const QByteArray Join = R"(AT+CWJAP_DEF="net","pass")";
const QByteArray Connect = R"(AT+CIPSTART="TCP","192.168.4.2",80)";

class QueueTimeOutTest : public Form1Fixture {
protected:
    void SetUp() override
    {
        Form1Fixture::SetUp();
        ASSERT_TRUE(Module.IsOpen());
        // Button 1 joins and then opens a link; the start reads it from the stored profile.
        ASSERT_TRUE(Dir.isValid());
        QFile profile(Dir.filePath(QStringLiteral("buttons.txt")));
        ASSERT_TRUE(profile.open(QIODevice::WriteOnly));
        profile.write("b1:join|" + Join + '|' + Connect + "\r\nb2:\r\nb3:\r\nb4:\r\n");
        profile.close();
        WriteSetting(QStringLiteral("last_at_cust_button_path"), Dir.path() + QLatin1Char('/'));
        WriteSetting(QStringLiteral("last_at_cust_button_name"), QStringLiteral("buttons.txt"));
        Form = ShowForm1();
        ASSERT_NE(SerialTerminalFrame, nullptr);
        ASSERT_TRUE(ConnectLink(Form, Module.SlavePath()));
        Double = std::make_unique<AtModuleDouble>(Module);
    }

    void TearDown() override
    {
        DisconnectLink(Form);
        Double.reset();
        Form1Fixture::TearDown();
        RestoreCursors();
    }

    QTemporaryDir Dir;
    TForm1* Form = nullptr;
    std::unique_ptr<AtModuleDouble> Double;
};

TEST_F(QueueTimeOutTest, OnlyASequenceCutByTheTimeOutNamesWhatItDropped)
{
    const QString droppedLine = QStringLiteral("queue dropped:\n") + QString::fromLatin1(Connect);

    // Answered in time: both commands go out and nothing is reported.
    Form->btnATCustom1->click();
    ASSERT_TRUE(WaitUntil([&] { return Double->Commands().size() == 2 && !QueueBusy; }));
    EXPECT_EQ(Double->Commands(), QList<QByteArray>({Join, Connect}));

    // The join takes longer than the time-out: the link is never opened, and the view says so.
    Double->ClearCommands();
    Double->SetBusy("AT+CWJAP", 5000);
    Form->btnATCustom1->click();
    ASSERT_TRUE(WaitUntil([&] { return !Double->Commands().isEmpty(); }));
    ASSERT_TRUE(WaitUntil([] { return !QueueBusy; }, 6000));
    EXPECT_EQ(Double->Commands(), QList<QByteArray>({Join}));
    EXPECT_TRUE(CommandQueue.isEmpty());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(SerialView().count(droppedLine), 1) << SerialView().toStdString();
}

} // namespace
