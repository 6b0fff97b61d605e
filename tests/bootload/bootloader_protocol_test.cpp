/*
 * Runs the bootloader worker of TXwBootload end to end against simulated bootloaders. Each case
 * runs once over UDP, through a module address on loopback, and once over a pseudo-terminal used
 * as a serial port. BootloaderTest starts a TBootSim for the transport, points the component at
 * it, attaches TBootEvents and waits for the action end. Its cases cover the check, reset bytes,
 * paged uploads with padding, hex images, refusals, bad page sizes and the miss count that ends an
 * upload. UDP-only suites add an owner dialect, missing address parts and TPacedBootloader, which
 * times the information reply. The serial-only suite pulls the port away at several stages and
 * expects the port's own error.
 */
#include "BootLink.h"
#include "PtyPair.h"
#include "TBlockSerial.h"
#include "TUDPBlockSocket.h"
#include "TestWait.h"
#include "XwBootLoad.h"
#include "boot_events_fixture.h"
#include "boot_sim_fixture.h"
#include "module_sim_fixture.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <utility>

namespace {

enum class TTransport { Udp, Uart };

// Gives the suffix "udp" or "uart" used in the test names.
std::string TransportName(const ::testing::TestParamInfo<TTransport>& info)
{
    return info.param == TTransport::Udp ? "udp" : "uart";
}

void PrintTo(TTransport transport, std::ostream* os)
{
    *os << (transport == TTransport::Udp ? "udp" : "uart");
}

// Each byte is i*7+1 truncated to a char, so neighbouring bytes differ and a misplaced page shows
// in the comparison.
QByteArray Image(int size)
{
    QByteArray image;
    for (int i = 0; i < size; ++i)
        image.append(char(i * 7 + 1));
    return image;
}

class BootloaderTest : public ::testing::TestWithParam<TTransport> {
protected:
    void SetUp() override
    {
        // Discovery broadcasts go to an unused port on the loopback broadcast address, so no real
        // module can answer.
        Boot->SetDiscoveryTarget(QStringLiteral("127.255.255.255:%1").arg(UnusedUdpPort()));
    }
    // The serial hook is global, so whatever a test set is cleared after it.
    void TearDown() override { TBlockSerial::TestHook() = TSerialTestHook(); }

    bool Udp() const { return GetParam() == TTransport::Udp; }

    void Start(const TBootSimConfig& config)
    {
        if (Udp()) {
            Sim = std::make_unique<TBootSim>(config);
            // Module mode needs an active connection before any action, which UseUdpBootloader
            // sets up.
            UseUdpBootloader(Sim->Port());
        } else {
            ASSERT_TRUE(Pty.IsOpen());
            Sim = std::make_unique<TBootSim>(config, Pty.MasterFd());
            Boot->SetComPort(Pty.SlavePath());
            Boot->SetBaudrate(QStringLiteral("115200"));
        }
        Events.Attach(*Boot);
    }

    // A binary upload of size bytes to a bootloader that behaves as config says.
    void StartUpload(const TBootSimConfig& config, int size)
    {
        Start(config);
        Boot->SetWsadBIN(Image(size));
        Boot->UploadBIN();
    }

    // Through a Wi-Fi module on 127.0.0.1 whose data port is port.
    void UseUdpBootloader(int port)
    {
        Boot->SetUseQuarvel_WIFI(true);
        Boot->SetRemoteIP(QStringLiteral("127.0.0.1"));
        Boot->SetRemotePort(QString::number(port));
        ActivateWiFi();
    }

    // What a passed module check leaves behind.
    void ActivateWiFi()
    {
        // Posts a passed check for the chosen module, then waits until the component reports
        // itself active.
        PostChosenModuleCheck(*Boot, WM_BL_WIFI_CONNECT, WIFI_CONNECT_PASSED);
        ASSERT_TRUE(WaitUntil([&] { return Boot->WiFiActive(); }));
    }

    bool Ended(int timeoutMs = 20000)
    {
        // The wait is bounded, so a worker that never ends fails the test instead of hanging it.
        return WaitUntil([&] { return Events.ActionEnd.has_value(); }, timeoutMs);
    }

    // The worker may end before the bootloader has read the last datagram.
    bool SimGotEndByte()
    {
        return WaitUntil([&] { return Sim->Log().EndByteSeen; });
    }

    QString Where() const
    {
        return Udp() ? QStringLiteral("127.0.0.1:%1").arg(Sim->Port()) : Pty.SlavePath();
    }

    PtyPair Pty;
    QObject Owner;
    TXwBootload* Boot = new TXwBootload(&Owner);
    TBootEvents Events;
    std::unique_ptr<TBootSim> Sim;
};

TEST_P(BootloaderTest, CheckEndsWithStatusZero)
{
    Start(TBootSimConfig());
    Boot->CheckBLS();
    ASSERT_TRUE(Ended());
    EXPECT_EQ(*Events.ActionEnd, std::make_pair(_check_bls, 0));
    ASSERT_EQ(Events.Infos.size(), 1);
    EXPECT_EQ(Events.Infos[0].PageSize, 128);
    EXPECT_EQ(Events.Infos[0].Microcontroller, QStringLiteral("ATmega328P"));
    EXPECT_EQ(Events.InfoActions, QList<TMBaction>({_check_bls}));
    // A passed check sends no status. The info byte is the default "i", and no erase command is
    // sent.
    EXPECT_TRUE(Events.Statuses.isEmpty());
    EXPECT_EQ(Sim->Log().InfoByte, QByteArray("i"));
    EXPECT_FALSE(Sim->Log().EraseSeen);
}

TEST_P(BootloaderTest, ResetBeforeThePrompt)
{
    struct TCase {
        bool softReset;
        bool crAfter;
        QByteArray udp; // to the data port: CR, CR, then the command
        QByteArray uart;
    };
    // With soft reset and CR after it, the command is trimmed and ends in CR. Without CR after it,
    // the text goes out as given. Without soft reset, the serial port gets nothing, and UDP gets
    // only the two CRs.
    const TCase cases[] = {
        {true, true, "\r\rAT+Z\r", "AT+Z\r"},
        {true, false, "\r\r AT+Z ", " AT+Z "},
        {false, true, "\r\r", ""},
    };
    TUDPBlockSocket commandPort; // the module's own port gets its fixed reset in any case
    commandPort.Bind(QStringLiteral("127.0.0.1"), Boot->ModulePort());
    ASSERT_EQ(commandPort.LastError(), 0);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.udp.toStdString());
        // Each round frees the module address, replaces the bootloader and clears the recorder
        // before starting again.
        Boot->SetWiFiActive(false);
        Sim.reset();
        Events = TBootEvents();
        Start(TBootSimConfig());
        Boot->SetSoftRSTCommand(QStringLiteral(" AT+Z "));
        Boot->SetUseSoftRST(c.softReset);
        Boot->SetUseCRafterSoftRST(c.crAfter);
        Boot->CheckBLS();
        ASSERT_TRUE(Ended());
        EXPECT_EQ(*Events.ActionEnd, std::make_pair(_check_bls, 0));
        EXPECT_EQ(Sim->Log().BeforeRequest, Udp() ? c.udp : c.uart);
        if (Udp()) {
            EXPECT_EQ(commandPort.RecvPacket(0), QByteArray("AT+RST?\r"));
        }
    }
}

TEST_P(BootloaderTest, UploadPadsToWholePages)
{
    std::mutex linesLock;
    QStringList lines;
    // Records each modem line change as, for example, "DTR1". The lock guards the list between the
    // hook's caller and the test.
    TBlockSerial::TestHook().OnSet = [&](const QString&, TModemLine line, bool level) {
        std::lock_guard lock(linesLock);
        lines << QStringLiteral("%1%2").arg(line == TModemLine::DTR ? "DTR" : "RTS").arg(level);
    };
    Start(TBootSimConfig());
    Boot->OnInfoBLS = nullptr; // no handler: the component answers go
    Boot->SetWsadBIN(Image(300));
    Boot->UploadBIN();
    ASSERT_TRUE(Ended());
    ASSERT_TRUE(SimGotEndByte());

    EXPECT_EQ(*Events.ActionEnd, std::make_pair(_upload, 0));
    EXPECT_TRUE(Events.Statuses.isEmpty());
    // 300 bytes round up to three 128-byte pages: 384.
    EXPECT_EQ(Events.UploadStarts, QList<int>({384}));
    // Progress after each page, as whole percent: 1/3, 2/3 and 3/3 give 33, 66 and 100.
    EXPECT_EQ(Events.Progress, QList<int>({33, 66, 100}));
    EXPECT_EQ(Events.Order, QStringList({"start", "erase_start", "erase_end", "progress", "progress", "progress", "ok", "end"}));
    for (const QString& time : Events.ProgressTimes)
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^00 m \\d\\d s \\d\\d\\d ms$")).match(time).hasMatch()) << time.toStdString();

    const TBootSimLog log = Sim->Log();
    ASSERT_EQ(log.Pages.size(), 3);
    // Each page goes out after the byte 0x01.
    EXPECT_EQ(log.PageMarks, QByteArray(3, '\x01'));
    EXPECT_EQ(log.Pages[0] + log.Pages[1] + log.Pages[2].left(44), Image(300));
    // The last page carries 300 - 256 = 44 image bytes, then 84 bytes of 0xFF padding.
    EXPECT_EQ(log.Pages[2].mid(44), QByteArray(84, char(0xFF)));
    EXPECT_TRUE(log.EndByteSeen);
    EXPECT_EQ(Boot->WsadBIN(), Image(300)); // kept for another attempt

    if (!Udp()) {
        std::lock_guard lock(linesLock);
        // The reset pattern must appear in this order somewhere among all recorded line changes.
        EXPECT_TRUE(lines.join(' ').contains(QStringLiteral("DTR1 DTR0 DTR1 RTS0 RTS1"))) << lines.join(' ').toStdString();
    }
}

TEST_P(BootloaderTest, HexImageUploads)
{
    Start(TBootSimConfig());
    // The hex text of 130 bytes decodes to two 128-byte pages, the second one padded.
    Boot->SetWsadHEX(Image(130).toHex());
    Boot->UploadHEX();
    ASSERT_TRUE(Ended());
    ASSERT_TRUE(SimGotEndByte());
    EXPECT_EQ(*Events.ActionEnd, std::make_pair(_upload, 0));
    const TBootSimLog log = Sim->Log();
    ASSERT_EQ(log.Pages.size(), 2);
    EXPECT_EQ((log.Pages[0] + log.Pages[1]).left(130), Image(130));
}

TEST_P(BootloaderTest, NonHexImageEndsWithTheExceptionStatus)
{
    Start(TBootSimConfig());
    // "ZZ" is not hex, so the worker fails with the exception status, whose prefix and code differ
    // by transport.
    Boot->SetWsadHEX("00ZZ");
    Boot->UploadHEX();
    ASSERT_TRUE(Ended());
    ASSERT_EQ(Events.Statuses.size(), 1);
    EXPECT_TRUE(Events.Statuses[0].Text.startsWith(Udp() ? QStringLiteral("UDP Thread exception error: ")
                                                         : QStringLiteral("UART_Bootloader Thread exception error: ")));
    EXPECT_EQ(Events.Statuses[0].Code, Udp() ? -202 : -200);
    EXPECT_EQ(*Events.ActionEnd, std::make_pair(_upload, -1));
}

TEST_P(BootloaderTest, ParenthesesInTheReplyAreIgnoredByTheWorker)
{
    TBootSimConfig config;
    config.Reply = "&(64),(0x7000),(ATmega328P),(16000000),(1.0)*";
    config.PageSize = 64;
    // 128 bytes at page size 64 make two pages, so the worker read 64 from "(64)".
    StartUpload(config, 128);
    ASSERT_TRUE(Ended());
    ASSERT_TRUE(SimGotEndByte());
    EXPECT_EQ(*Events.ActionEnd, std::make_pair(_upload, 0));
    EXPECT_EQ(Sim->Log().Pages.size(), 2);
    ASSERT_EQ(Events.Infos.size(), 1);
    EXPECT_EQ(Events.Infos[0].PageSize, 128); // the event side keeps them: "(64)" is no number
    EXPECT_EQ(Events.Infos[0].Microcontroller, QStringLiteral("(ATmega328P)"));
}

TEST_P(BootloaderTest, RefusedTargetGetsNothing)
{
    Start(TBootSimConfig());
    // Setting stop refuses the target. The worker ends with -112 and the target's name, before any
    // erase.
    Boot->OnInfoBLS = [](TObject*, const TBLSINFO&, TMBaction, bool& stop) { stop = true; };
    Boot->SetWsadBIN(Image(10));
    Boot->UploadBIN();
    ASSERT_TRUE(Ended());
    EXPECT_EQ(Events.Statuses, QList<TBootEvents::TStatus>({{"\"Stop Bad Target - ATmega328P\"", -112}}));
    EXPECT_EQ(*Events.ActionEnd, std::make_pair(_upload, -1));
    EXPECT_FALSE(Sim->Log().EraseSeen);
}

TEST_P(BootloaderTest, LateAnswerCountsAsRefused)
{
    Start(TBootSimConfig());
    // A handler that asks someone, and gets its answer only after the worker stopped waiting.
    const auto workerDone = Boot->XwBootCanClose.Share();
    // The handler holds on until the worker has given up (XwBootCanClose true) or for about 20 s,
    // then answers go. By then the answer is no longer taken.
    Boot->OnInfoBLS = [workerDone](TObject*, const TBLSINFO&, TMBaction, bool& stop) {
        for (int i = 0; i < 2000 && !workerDone->load(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        stop = false;
    };
    Boot->SetWsadBIN(Image(10));
    Boot->UploadBIN();
    ASSERT_TRUE(Ended());
    EXPECT_TRUE(Events.HasStatus(QStringLiteral("\"Stop Bad Target - ATmega328P\""), -112));
    EXPECT_FALSE(Sim->Log().EraseSeen);
}

TEST_P(BootloaderTest, SilentBootloaderIsNoResponse)
{
    TBootSimConfig config;
    config.Silent = true;
    StartUpload(config, 10);
    ASSERT_TRUE(Ended());
    // The status names the address or device that was tried.
    EXPECT_EQ(Events.Statuses, QList<TBootEvents::TStatus>({{Where() + " - no response from BLS", -100}}));
    EXPECT_EQ(*Events.ActionEnd, std::make_pair(_check_bls, -1)); // also for an upload
}

// A page size is only taken up to the largest page the bootloaders have: a larger one
// would have the image padded to that size in memory before a byte goes out.
TEST_P(BootloaderTest, PageSizeMustBeAboveZeroAndAtMost64KiB)
{
    struct TCase {
        const char* pageSize;
        bool upload;
        bool usable;
    };
    // 0 and 65537 are tried as checks and 1500000000 as an upload, and all are refused. 65536 is
    // the largest size accepted.
    const TCase cases[] = {{"0", false, false}, {"65537", false, false}, {"1500000000", true, false}, {"65536", false, true}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pageSize);
        Boot->SetWiFiActive(false);
        Sim.reset();
        TBootSimConfig config;
        config.Reply = QByteArray("&") + c.pageSize + ",0x7000,ATmega328P,16000000,1.0*";
        Start(config);
        Events = TBootEvents(); // not the module's connection of this round
        if (c.upload) {
            Boot->SetWsadBIN(Image(10));
            Boot->UploadBIN();
        } else {
            Boot->CheckBLS();
        }
        ASSERT_TRUE(Ended());
        const TMBaction action = c.upload ? _upload : _check_bls;
        if (c.usable) {
            EXPECT_TRUE(Events.Statuses.isEmpty());
            EXPECT_EQ(*Events.ActionEnd, std::make_pair(action, 0));
            continue;
        }
        ASSERT_EQ(Events.Statuses.size(), 1);
        EXPECT_EQ(Events.Statuses[0].Code, -101);
        // The text holds the whole reply, prompts that were still on the way included.
        const QString pattern = QStringLiteral("^ERROR - Bad PageSize from BLS \\[\\?*&%1,0x7000,ATmega328P,16000000,1\\.0\\]$");
        // "\\?*" allows any number of prompts before the "&".
        EXPECT_TRUE(QRegularExpression(pattern.arg(QLatin1String(c.pageSize))).match(Events.Statuses[0].Text).hasMatch())
            << Events.Statuses[0].Text.toStdString();
        EXPECT_EQ(*Events.ActionEnd, std::make_pair(action, -1));
        EXPECT_TRUE(Events.Infos.isEmpty());
        EXPECT_TRUE(Events.UploadStarts.isEmpty());
        EXPECT_FALSE(Sim->Log().EraseSeen);
    }
}

// Nothing to send is no reason to erase the target: the upload is refused before any
// worker starts, also when a failed file reading has left no image behind.
TEST_P(BootloaderTest, UploadWithoutImageIsRefusedBeforeTheTargetIsTouched)
{
    QTemporaryDir dir;
    const auto write = [&dir](const char* name, const QByteArray& text) {
        QFile file(dir.filePath(QLatin1String(name)));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return file.fileName();
    };
    // One data record and the end record, so this text reads; each rejected text read after it
    // leaves no image at all.
    const QByteArray good = ":0400000001020304F2\r\n:00000001FF\r\n";
    // Records 17 MiB apart, and a text without its end-of-file record.
    const QByteArray spread = ":0400000001020304F2\r\n:020000040110E9\r\n:0400000001020304F2\r\n:00000001FF\r\n";
    const QByteArray noEnd = ":0400000001020304F2\r\n";

    Start(TBootSimConfig());
    // First refusal: no image was ever set.
    Boot->UploadBIN();
    for (const QByteArray& rejected : {spread, noEnd}) {
        ASSERT_TRUE(Boot->ReadHexFromFile(write("good.hex", good)));
        EXPECT_FALSE(Boot->ReadHexFromFile(write("bad.hex", rejected)));
        Boot->UploadHEX();
        Boot->UploadBIN();
    }
    const TBootEvents::TStatus refused{"Upload refused - no firmware image", BL_NO_IMAGE};
    // Five refusals: the first BIN upload, then HEX and BIN after each of the two failed reads.
    EXPECT_EQ(Events.Statuses, QList<TBootEvents::TStatus>(5, refused));
    EXPECT_TRUE(Boot->XwBootCanClose); // no worker was made
    EXPECT_FALSE(Events.ActionEnd.has_value());
    // The bootloader received nothing, not even a reset.
    EXPECT_EQ(Sim->Log().BeforeRequest, QByteArray());
}

// Misses count over the whole upload, those while the bootloader erases included.
TEST_P(BootloaderTest, FiftyMissedRequestsAreAllowed)
{
    TBootSimConfig config;
    // 30 + 20 = 50 noise bytes before the first two requests, which is exactly the number of
    // misses allowed.
    config.NoiseBeforeRequest = {30, 20};
    StartUpload(config, 3 * 128);
    ASSERT_TRUE(Ended());
    ASSERT_TRUE(SimGotEndByte());
    EXPECT_TRUE(Events.Statuses.isEmpty());
    EXPECT_EQ(*Events.ActionEnd, std::make_pair(_upload, 0));
    EXPECT_EQ(Sim->Log().Pages.size(), 3);
}

TEST_P(BootloaderTest, TheFiftyFirstMissedRequestEndsTheUpload)
{
    TBootSimConfig config;
    // 30 + 21 = 51 misses. The upload ends with "Timeout" while waiting for the second page's
    // request.
    config.NoiseBeforeRequest = {30, 21};
    StartUpload(config, 3 * 128);
    ASSERT_TRUE(Ended());
    EXPECT_EQ(Events.Statuses, QList<TBootEvents::TStatus>({{"Timeout", -200}}));
    EXPECT_EQ(*Events.ActionEnd, std::make_pair(_upload, -1));
    const TBootSimLog log = Sim->Log();
    EXPECT_EQ(log.Pages.size(), 1);
    EXPECT_FALSE(log.EndByteSeen);
}

TEST_P(BootloaderTest, SilenceCountsAsMissedRequests)
{
    TBootSimConfig config;
    // 49 misses come before the first request.
    config.NoiseBeforeRequest = {49};
    config.StopAfterPages = 1; // then silent: two quiet reads make the 51st miss
    StartUpload(config, 3 * 128);
    ASSERT_TRUE(Ended());
    EXPECT_EQ(Events.Statuses, QList<TBootEvents::TStatus>({{"Timeout", -200}}));
    EXPECT_EQ(*Events.ActionEnd, std::make_pair(_upload, -1));
    EXPECT_EQ(Sim->Log().Pages.size(), 1);
    EXPECT_FALSE(Sim->Log().EndByteSeen);
}

INSTANTIATE_TEST_SUITE_P(Transports, BootloaderTest, ::testing::Values(TTransport::Udp, TTransport::Uart), TransportName);

using BootloaderUdpTest = BootloaderTest;

TEST_P(BootloaderUdpTest, OwnDialect)
{
    TBootSimConfig config;
    config.Reply = "XBL#999,0x7000,STM8,16M,3;";
    config.PageSize = 64;
    Start(config);
    // Header: info byte "I", start "#", stop ";", page size 64, address 0x1E00 and reply prefix
    // "XBL". 100 bytes at 64 per page make two pages.
    Boot->SetOwnerHeader(QStringLiteral("I,#,;,64,0x1E00,XBL"));
    Boot->SetWsadBIN(Image(100));
    Boot->UploadBIN();
    ASSERT_TRUE(Ended());
    ASSERT_TRUE(SimGotEndByte());
    EXPECT_EQ(*Events.ActionEnd, std::make_pair(_upload, 0));
    EXPECT_EQ(Sim->Log().InfoByte, QByteArray("I"));
    EXPECT_EQ(Sim->Log().Pages.size(), 2);
}

TEST_P(BootloaderUdpTest, OwnDialectWithoutInfoPieceAsksWithTheDefaultByte)
{
    TBootSimConfig config;
    config.Reply = "#128,0x7000,STM8,16M,3;";
    Start(config);
    // An empty first piece keeps the default info byte "i", while "#" and ";" still replace the
    // start and stop texts.
    Boot->SetOwnerHeader(QStringLiteral(",#,;,128"));
    Boot->CheckBLS();
    ASSERT_TRUE(Ended());
    EXPECT_EQ(*Events.ActionEnd, std::make_pair(_check_bls, 0));
    EXPECT_EQ(Sim->Log().InfoByte, QByteArray("i"));
}

TEST_P(BootloaderUdpTest, MissingPortOrAddress)
{
    Boot->SetUseQuarvel_WIFI(true);
    Boot->SetRemoteIP(QStringLiteral("127.0.0.1"));
    // Activated with no port set, so the worker refuses the missing port.
    ActivateWiFi();
    // Attached after activation, so only the check's events are recorded.
    Events.Attach(*Boot);
    Boot->CheckBLS();
    ASSERT_TRUE(Ended());
    EXPECT_EQ(Events.Statuses, QList<TBootEvents::TStatus>({{"Missing or bad Port", -200}}));
    EXPECT_EQ(*Events.ActionEnd, std::make_pair(_check_bls, -1));

    Boot->SetWiFiActive(false);
    Boot->SetRemoteIP(QString());
    // This time the port is set but the address is empty.
    Boot->SetRemotePort(QStringLiteral("7"));
    ActivateWiFi();
    Events = TBootEvents();
    Events.Attach(*Boot);
    Boot->CheckBLS();
    ASSERT_TRUE(Ended());
    EXPECT_EQ(Events.Statuses, QList<TBootEvents::TStatus>({{"Missing or bad IP address", -200}}));
}

INSTANTIATE_TEST_SUITE_P(Transports, BootloaderUdpTest, ::testing::Values(TTransport::Udp), TransportName);

// How a bootloader paces its information reply: quiet for QuietMs after the request, then
// Pieces as datagrams, GapMs apart.
struct TPacedReply {
    // Milliseconds between the information request and the first piece.
    int QuietMs = 0;
    QList<QByteArray> Pieces;
    // Milliseconds after each piece, the last one included.
    int GapMs = 0;
};

// A bootloader on 127.0.0.1 that prompts once, on the first datagram (the reset), and answers
// the information request as its TPacedReply says. It stops after its last piece or when it
// is destroyed.
class TPacedBootloader {
public:
    explicit TPacedBootloader(TPacedReply reply) : FReply(std::move(reply))
    {
        FSocket.Bind(QStringLiteral("127.0.0.1"), QStringLiteral("0"));
        FThread = std::thread([this] { Run(); });
    }
    ~TPacedBootloader()
    {
        FStop = true;
        FThread.join();
    }
    TPacedBootloader(const TPacedBootloader&) = delete;
    TPacedBootloader& operator=(const TPacedBootloader&) = delete;

    int Port() const { return FSocket.GetLocalSinPort(); }

private:
    void Run()
    {
        // Returns early whenever destruction sets FStop during a wait.
        if (!AwaitRequest() || !Pause(FReply.QuietMs))
            return;
        for (const QByteArray& piece : FReply.Pieces) {
            FSocket.SendString(piece);
            if (!Pause(FReply.GapMs))
                return;
        }
    }

    // Sends go to the sender of the last datagram received: the worker.
    bool AwaitRequest()
    {
        bool prompted = false;
        bool asked = false;
        while (!FStop) {
            if (!FSocket.CanRead(10))
                continue;
            const QByteArray data = FSocket.RecvPacket(0);
            // Only the first datagram, the reset, gets a prompt.
            if (!std::exchange(prompted, true))
                FSocket.SendString("?");
            for (char byte : data) {
                if (asked)
                    return true; // the info byte
                // The info byte after "u" may come in the same datagram or in the next one.
                asked = byte == 'u';
            }
        }
        return false;
    }

    bool Pause(int ms)
    {
        const QDeadlineTimer end(ms);
        while (!FStop && !end.hasExpired())
            std::this_thread::sleep_for(std::chrono::milliseconds(qMin<qint64>(5, end.remainingTime())));
        return !FStop;
    }

    TPacedReply FReply;
    TUDPBlockSocket FSocket;
    std::atomic<bool> FStop{false};
    std::thread FThread;
};

const QByteArray GoodInfo = "&128,0x7000,ATmega328P,16000000,1.0";

// A usable reply of length bytes before the stop text: prompts, then the information.
QByteArray InfoOfLength(qsizetype length)
{
    // GoodInfo is 35 bytes, so a length of 100 gives 65 prompts followed by the information.
    return QByteArray(length - GoodInfo.size(), '?') + GoodInfo;
}

QList<QByteArray> Datagrams(const QByteArray& data, qsizetype size)
{
    QList<QByteArray> pieces;
    for (qsizetype at = 0; at < data.size(); at += size)
        pieces << data.mid(at, size);
    return pieces;
}

class BootloaderInfoReplyTest : public BootloaderTest {
protected:
    struct TCase {
        const char* name;
        TPacedReply reply;
    };

    void Check(const TPacedReply& reply)
    {
        Boot->SetWiFiActive(false); // free to take the new bootloader's port
        Paced = std::make_unique<TPacedBootloader>(reply);
        UseUdpBootloader(Paced->Port());
        // Cleared after activation, so only this check's events are counted.
        Events = TBootEvents();
        Events.Attach(*Boot);
        Boot->CheckBLS();
    }

    std::unique_ptr<TPacedBootloader> Paced;
};

TEST_P(BootloaderInfoReplyTest, ReplyInTimeIsRead)
{
    // Second case: 36 bytes in five datagrams, 300 ms apart, take 1.2 s after 2.5 s of quiet.
    // Third case: MaxInfoReply bytes before "*" in 64-byte datagrams.
    const TCase cases[] = {
        {"at once, in four datagrams", {0, Datagrams(GoodInfo + "*", 10), 100}},
        // Begun after the first wait, a reply may take longer than a second while its datagrams follow closely.
        {"after the quiet, over more than a second", {2500, Datagrams(GoodInfo + "*", 8), 300}},
        {"as long as a reply may be", {0, Datagrams(InfoOfLength(MaxInfoReply) + "*", 64), 0}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        Check(c.reply);
        ASSERT_TRUE(Ended());
        EXPECT_TRUE(Events.Statuses.isEmpty());
        EXPECT_EQ(*Events.ActionEnd, std::make_pair(_check_bls, 0));
        ASSERT_EQ(Events.Infos.size(), 1);
        EXPECT_EQ(Events.Infos[0].PageSize, 128);
        EXPECT_EQ(Events.Infos[0].Microcontroller, QStringLiteral("ATmega328P"));
    }
}

// A bootloader, or anything else at its address, that never finishes its reply: the check
// ends as with a reply without a page size, however the bytes are paced.
TEST_P(BootloaderInfoReplyTest, EndlessReplyEndsTheCheck)
{
    // The first two would go on sending for 30 s and more.
    const TCase cases[] = {
        {"one byte every 300 ms after 2.2 s of quiet", {2200, QList<QByteArray>(100, "."), 300}},
        {"a fast stream after the quiet", {2200, QList<QByteArray>(15000, QByteArray(64, '.')), 2}},
        {"a byte too long before the stop text", {0, Datagrams(InfoOfLength(MaxInfoReply + 1) + "*", 64), 0}},
    };
    // Each case ends with the bad page size status, whose brackets are empty whatever bytes were
    // received.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        Check(c.reply);
        ASSERT_TRUE(Ended(20000));
        EXPECT_EQ(Events.Statuses, QList<TBootEvents::TStatus>({{"ERROR - Bad PageSize from BLS []", -101}}));
        EXPECT_EQ(*Events.ActionEnd, std::make_pair(_check_bls, -1));
        EXPECT_TRUE(Events.Infos.isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(Transports, BootloaderInfoReplyTest, ::testing::Values(TTransport::Udp), TransportName);

class BootloaderUartTest : public BootloaderTest {
protected:
    // The adapter pulled once reached() holds: the port's own error at once, for an upload.
    void ExpectPortErrorAfterHangUp(const TBootSimConfig& config, const std::function<bool()>& reached)
    {
        StartUpload(config, 3 * 128);
        ASSERT_TRUE(WaitUntil(reached));
        // The simulator is destroyed first, so its thread stops using the master side before the
        // master is closed.
        Sim.reset();
        Pty.CloseMaster();
        // The 2 s limit tells an immediate port error apart from a time-out.
        ASSERT_TRUE(Ended(2000));
        const QString portError = QStringLiteral("Port %1 error # %2").arg(Pty.SlavePath(), QString::fromLocal8Bit(std::strerror(EIO)));
        EXPECT_EQ(Events.Statuses, QList<TBootEvents::TStatus>({{portError, EIO}}));
        EXPECT_EQ(*Events.ActionEnd, std::make_pair(_upload, -1));
    }
};

TEST_P(BootloaderUartTest, PortVanishingMidUploadStopsIt)
{
    int pageWrites = 0;
    // The second page write, recognised by its leading 0x01, fails with EIO, and every other write
    // goes through.
    TBlockSerial::TestHook().OnWrite = [&](const QString&, const QByteArray& data) {
        return data.startsWith('\x01') && ++pageWrites == 2 ? EIO : 0;
    };
    Start(TBootSimConfig());
    Boot->SetWsadBIN(Image(3 * 128));
    Boot->UploadBIN();
    ASSERT_TRUE(Ended());
    ASSERT_EQ(Events.Statuses.size(), 1);
    EXPECT_EQ(Events.Statuses[0].Code, EIO);
    EXPECT_TRUE(Events.Statuses[0].Text.startsWith(QStringLiteral("Port %1 error # ").arg(Pty.SlavePath())));
    EXPECT_EQ(*Events.ActionEnd, std::make_pair(_upload, -1));
    const TBootSimLog log = Sim->Log();
    // Only the first page arrived, and no end byte followed.
    EXPECT_EQ(log.Pages.size(), 1);
    EXPECT_FALSE(log.EndByteSeen);
}

// The adapter pulled between pages: the port's own error, at once, not a time-out.
TEST_P(BootloaderUartTest, PortHangUpMidUploadIsThePortsError)
{
    TBootSimConfig config;
    config.StopAfterPages = 1;
    StartUpload(config, 3 * 128);
    ASSERT_TRUE(WaitUntil([&] { return Sim->Log().Pages.size() == 1; }));
    Sim.reset();
    Pty.CloseMaster();
    ASSERT_TRUE(Ended());
    const QString portError = QStringLiteral("Port %1 error # %2").arg(Pty.SlavePath(), QString::fromLocal8Bit(std::strerror(EIO)));
    EXPECT_EQ(Events.Statuses, QList<TBootEvents::TStatus>({{portError, EIO}}));
    EXPECT_EQ(*Events.ActionEnd, std::make_pair(_upload, -1));
    // Progress stops after the first of three pages.
    EXPECT_EQ(Events.Progress, QList<int>({33}));
}

// Pulled while the worker waits for the prompt: no "no response from BLS".
TEST_P(BootloaderUartTest, PortHangUpBeforeThePromptIsThePortsError)
{
    TBootSimConfig config;
    config.Silent = true;
    // Silent means there is never a prompt, so 300 ms of message handling leaves the worker
    // waiting for one.
    ExpectPortErrorAfterHangUp(config, [] {
        ProcessMessagesFor(300);
        return true;
    });
}

// Pulled while the bootloader's information is half sent: no "Bad PageSize".
TEST_P(BootloaderUartTest, PortHangUpDuringTheInformationIsThePortsError)
{
    TBootSimConfig config;
    // The reply stops mid-field with no stop text, so the worker is still reading when the port
    // goes.
    config.Reply = "&128,0x70";
    ExpectPortErrorAfterHangUp(config, [this] { return !Sim->Log().InfoByte.isEmpty(); });
}

TEST_P(BootloaderUartTest, MissingPort)
{
    Events.Attach(*Boot);
    // A device path that does not exist gives ENOENT in the status.
    Boot->SetComPort(QStringLiteral("/dev/orvik-no-such-tty"));
    Boot->CheckBLS();
    ASSERT_TRUE(Ended());
    ASSERT_EQ(Events.Statuses.size(), 1);
    EXPECT_EQ(Events.Statuses[0].Code, ENOENT);
    EXPECT_TRUE(Events.Statuses[0].Text.startsWith(QStringLiteral("Port /dev/orvik-no-such-tty error # ")));
    EXPECT_EQ(*Events.ActionEnd, std::make_pair(_check_bls, -1));
}

INSTANTIATE_TEST_SUITE_P(Transports, BootloaderUartTest, ::testing::Values(TTransport::Uart), TransportName);

} // namespace
