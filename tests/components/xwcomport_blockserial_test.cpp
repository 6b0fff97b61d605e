// The blocking port under the serial-port component, over a pseudo-terminal.

#include "PtyPair.h"
#include "TBlockSerial.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

class BlockSerialTest : public ::testing::Test {
protected:
    // Each test starts with the port connected to the pty's slave side; a failure here stops the
    // test before its body runs.
    void SetUp() override
    {
        ASSERT_TRUE(pty.IsOpen());
        serial.Connect(pty.SlavePath());
        ASSERT_EQ(serial.LastError(), 0) << serial.LastErrorDesc().toStdString();
    }

    PtyPair pty;
    // Declared after pty, so it is destroyed first, while the pseudo-terminal is still open.
    TBlockSerial serial;
};

TEST_F(BlockSerialTest, ConfiguresStandardAndOddSpeeds)
{
    // 76800 and 250000 are not standard rates, yet are accepted like the others.
    for (const int baud : {9600, 76800, 115200, 250000}) {
        serial.Config(baud, 8, 'N', 0, false, false);
        EXPECT_EQ(serial.LastError(), 0) << baud;
    }
    // Nine data bits and parity 'X' are both refused with ErrWrongParameter.
    serial.Config(9600, 9, 'N', 0, false, false);
    EXPECT_EQ(serial.LastError(), ErrWrongParameter);
    serial.Config(9600, 8, 'X', 0, false, false);
    EXPECT_EQ(serial.LastError(), ErrWrongParameter);
}

TEST_F(BlockSerialTest, SecondConnectOfTheSameObjectIsRefused)
{
    // A second Connect on the same object fails with ErrAlreadyInUse and leaves the first
    // connection active.
    serial.Connect(pty.SlavePath());
    EXPECT_EQ(serial.LastError(), ErrAlreadyInUse);
    EXPECT_TRUE(serial.InstanceActive());
}

// After CloseSocket, every operation reports ErrInvalidHandle, and a read returns empty.
TEST_F(BlockSerialTest, OperationsOnAClosedPortReportTheInvalidHandle)
{
    serial.CloseSocket();
    EXPECT_FALSE(serial.InstanceActive());
    serial.Config(9600, 8, 'N', 0, false, false);
    EXPECT_EQ(serial.LastError(), ErrInvalidHandle);
    serial.SendString("AT");
    EXPECT_EQ(serial.LastError(), ErrInvalidHandle);
    serial.SetDTR(true);
    EXPECT_EQ(serial.LastError(), ErrInvalidHandle);
    EXPECT_TRUE(serial.RecvBufferStr(2, 1000).isEmpty());
    EXPECT_EQ(serial.LastError(), ErrInvalidHandle);
}

TEST_F(BlockSerialTest, CloseReleasesThePortForTheNextProgram)
{
    TBlockSerial other;
    // While serial holds the path, another object gets ErrAlreadyOwned; once it is closed, the
    // same call succeeds.
    other.Connect(pty.SlavePath());
    EXPECT_EQ(other.LastError(), ErrAlreadyOwned);
    serial.CloseSocket();
    other.Connect(pty.SlavePath());
    EXPECT_EQ(other.LastError(), 0);
}

TEST_F(BlockSerialTest, BufferReadsWaitForTheWholeLengthOrTime)
{
    pty.Write("abc");
    // Only three of five bytes arrive, so the read returns them and sets ErrTimeout.
    EXPECT_EQ(serial.RecvBufferStr(5, 100), QByteArray("abc"));
    EXPECT_EQ(serial.LastError(), ErrTimeout);

    // The bytes arrive in two writes 20 ms apart; RecvBufferEx waits for all five within 2000 ms
    // and clears the error.
    std::thread peer([this] {
        pty.Write("12");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        pty.Write("345");
    });
    char buffer[5] = {};
    EXPECT_EQ(serial.RecvBufferEx(buffer, 5, 2000), 5);
    peer.join();
    EXPECT_EQ(QByteArray(buffer, 5), QByteArray("12345"));
    EXPECT_EQ(serial.LastError(), 0);

    EXPECT_EQ(serial.RecvPacket(20), QByteArray());
    EXPECT_EQ(serial.LastError(), ErrTimeout);
}

TEST_F(BlockSerialTest, LineEndPairSplitBetweenReadsCountsOnce)
{
    // "\r" ends ONE, and the "\n" at the start of the next write completes that pair instead of
    // giving an empty line.
    serial.ConvertLineEnd = true;
    pty.Write("ONE\r");
    EXPECT_EQ(serial.RecvTerminated(500, "\r\n"), QByteArray("ONE"));
    pty.Write("\nTWO\n");
    EXPECT_EQ(serial.RecvTerminated(500, "\r\n"), QByteArray("TWO"));
    EXPECT_EQ(serial.RecvTerminated(20, "\r\n"), QByteArray());
    EXPECT_EQ(serial.LastError(), ErrTimeout);
}

TEST_F(BlockSerialTest, PartialLineStaysForTheNextRead)
{
    // An unfinished line stays buffered, so CanRead(0) is true and the next read joins it to "
    // LINE".
    pty.Write("HALF");
    EXPECT_EQ(serial.RecvTerminated(50, "\r"), QByteArray());
    EXPECT_EQ(serial.LastError(), ErrTimeout);
    EXPECT_TRUE(serial.CanRead(0));
    pty.Write(" LINE\rNEXT");
    EXPECT_EQ(serial.RecvTerminated(500, "\r"), QByteArray("HALF LINE"));
    EXPECT_EQ(serial.RecvPacket(100), QByteArray("NEXT"));
}

TEST_F(BlockSerialTest, PurgeDropsWhatWasBuffered)
{
    pty.Write("OLD\r");
    ASSERT_TRUE(serial.CanRead(500));
    // Waiting for a "#" that never arrives pulls the bytes into the object's buffer, where Purge
    // must drop them.
    serial.RecvTerminated(50, "#"); // takes the bytes into the object's buffer
    serial.Purge();
    EXPECT_FALSE(serial.CanRead(0));
    pty.Write("NEW\r");
    EXPECT_EQ(serial.RecvTerminated(500, "\r"), QByteArray("NEW"));
}

TEST_F(BlockSerialTest, PtyModemLinesReadAsUnchangedNotAsAFault)
{
    // A pty has no modem lines, so they read false and their calls leave the error at 0.
    EXPECT_FALSE(serial.CTS());
    EXPECT_FALSE(serial.Carrier());
    serial.SetRTS(true);
    serial.GetCommState();
    EXPECT_EQ(serial.LastError(), 0);
}

TEST_F(BlockSerialTest, WritesReachThePeer)
{
    serial.SendString("AT\r\n");
    EXPECT_EQ(serial.LastError(), 0);
    EXPECT_EQ(serial.SendBuffer("xy", 2), 2);
    serial.SendByte('z');
    // Three separate writes arrive in the order they were sent.
    EXPECT_EQ(pty.ReadUntil("z"), QByteArray("AT\r\nxyz"));
    EXPECT_TRUE(serial.CanWrite(1000));
}

TEST_F(BlockSerialTest, LostPeerFailsReadsAndTheStateCheck)
{
    // With the master closed, both reads fail with EIO, and the state check reports an error.
    pty.CloseMaster();
    EXPECT_TRUE(serial.RecvTerminated(1000, "\r\n").isEmpty());
    EXPECT_EQ(serial.LastError(), EIO);
    EXPECT_TRUE(serial.RecvBufferStr(4, 1000).isEmpty());
    EXPECT_EQ(serial.LastError(), EIO);
    serial.GetCommState();
    EXPECT_NE(serial.LastError(), 0);
}

} // namespace
