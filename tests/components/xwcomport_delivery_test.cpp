#include "xwcomport_support.h"

#include "XwTools.h"

#include <QCoreApplication>

namespace {

// A module answers echo, lines and "OK" in one burst, so the blocks reach the main thread
// together. The handler keeps a view responsive the way a terminal does, by processing
// events; every block must still be its own, whole, once, and in the module's order.
TEST_F(XwComPortTest, HandlerThatProcessesEventsGetsEachBlockOnceInOrder)
{
    port->SetLineEnd("#CR#LF");
    int depth = 0;
    int deepest = 0;
    QStringList changed;
    port->OnRxString = [&](TObject*, const QString& block) {
        const QString atEntry = block;
        deepest = std::max(deepest, ++depth);
        QCoreApplication::processEvents();
        DelayWithMessages(2);
        if (block != atEntry)
            changed << atEntry;
        if (!block.trimmed().isEmpty()) // the empty lines of the burst are not counted
            blocks << block;
        --depth;
    };
    ASSERT_TRUE(Open());

    QStringList expected;
    QByteArray burst = "AT+CWLAP\r\r\n";
    expected << "AT+CWLAP\r\n";
    for (int i = 0; i < 40; ++i) {
        const QByteArray row = "+CWLAP:(3,\"net" + QByteArray::number(i) + "\",-" + QByteArray::number(40 + i) + ",6)";
        burst += row + "\r\n";
        expected << QString::fromLatin1(row + "\r\n");
    }
    burst += "\r\nOK\r\n";
    expected << "OK\r\n";
    pty.Write(burst);

    ASSERT_TRUE(WaitUntil([&] { return blocks.size() >= expected.size(); }));
    EXPECT_EQ(blocks, expected);
    EXPECT_EQ(deepest, 1);
    EXPECT_TRUE(changed.isEmpty());
}

// A handler that frees the component ends the delivery: what was still waiting is dropped
// with it, and nothing touches the freed component.
TEST_F(XwComPortTest, HandlerMayFreeTheComponent)
{
    port->SetLineEnd("#CR#LF");
    port->OnRxString = [&](TObject*, const QString& block) {
        blocks << block;
        QCoreApplication::processEvents();
        if (block.startsWith("BYE")) {
            port->SetConnected(false);
            port->SetActive(false);
            delete port;
            port = nullptr;
        }
    };
    ASSERT_TRUE(Open());
    pty.Write("A\r\nBYE\r\nC\r\n");
    ASSERT_TRUE(WaitUntil([&] { return port == nullptr; }));
    DelayWithMessages(50);
    EXPECT_EQ(blocks.mid(0, 2), (QStringList{"A\r\n", "BYE\r\n"}));
    EXPECT_FALSE(blocks.contains("C\r\n"));
}

} // namespace
