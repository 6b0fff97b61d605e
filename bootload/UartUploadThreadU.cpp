/*
 * Runs one upload or one Wi-Fi module discovery on its own thread and reports only by posting
 * messages to the component's window. Both the UDP and the UART path build the image first. The
 * UDP path resets the module over its command port and talks to the bootloader over the data port;
 * the UART path opens the serial port; both end in RunBootloader. Discovery sends the keyword,
 * collects answers, starts one TCheckWiFi per answer on shared TDiscoverySlots, waits for them,
 * then merges their results into the module list. FCanClose is false from construction until the
 * chosen path ends.
 */
#include "UartUploadThreadU.h"

#include "BootLink.h"
#include "Codepage.h"
#include "FirmwareImage.h"
#include "ModuleList.h"
#include "TBlockSerial.h"
#include "TUDPBlockSocket.h"
#include "XwBootLoad.h"
#include "XwTools.h"

#include <QDeadlineTimer>
#include <QLoggingCategory>
#include <algorithm>
#include <chrono>
#include <exception>

namespace {

Q_LOGGING_CATEGORY(lcDiscovery, "orvik.bootload.discovery")

constexpr int DiscoveryQuietPolls = 5;
// A search listens for at most this long and takes at most this many answers, each of
// which gets a check of its own: a host that answers without end cannot hold the search,
// and with it the window's close, for ever. The modules of a network answer the one
// broadcast within a second, once each, and are at most some tens.
constexpr int DiscoveryListenMs = 3000;
constexpr int DiscoveryMaxAnswers = 256;
// 31 passes of 100 ms give the checks about three seconds to fill their slots.
constexpr int SlotWaitPasses = 31;
constexpr int DecisionPasses = 100;
// Misses are never reset, so the 51st read in all without a page request ends the upload.
constexpr int MissedRequestsAllowed = 50;
// The largest flash page the bootloaders have; a larger one stated by the reply would
// have the image padded to any size before a byte is sent.
constexpr int MaxPageSize = 64 * 1024;
// The byte the bootloader sends when it is ready for the next page; each page goes out behind
// PageStart.
constexpr quint8 PageRequest = 0x40;
constexpr char PageStart = 0x01;

// Milliseconds cut to 32 bits; differences taken as quint32 stay right across the wrap, as long as
// less than about 49 days pass between the two readings.
quint32 TickCount()
{
    using namespace std::chrono;
    return quint32(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

const QString UnknownError = QStringLiteral("unknown error");

} // namespace

TUploadThread::TUploadThread(const TXwBootload& parent)
    : TThread(true),
      FParentHandle(parent.WindowHandle()),
      FCanClose(parent.XwBootCanClose.Share()),
      FLocalIP(parent.LocalIP()),
      FDiscoveryHost(parent.DiscoveryHost()),
      FModulePort(parent.ModulePort()),
      FSearchKeyword(parent.SearchKeyword())
{
    *FCanClose = false;
    FDialect.SetHeader(parent.GetOwnerHeader());
}

void TUploadThread::Execute()
{
    // Real-time priorities need privileges a desktop user does not have; the normal
    // priority answers page requests well within their 200 ms.
    FreeOnTerminate = true;
    // UseQuarvel_WIFI picks the Wi-Fi path over the serial one.
    if (UseQuarvel_WIFI)
        RunUDP();
    else
        RunUART();
}

void TUploadThread::PostToComponent(unsigned message, const QString& text, qintptr lParam)
{
    PostText(FParentHandle, message, text, lParam);
}

void TUploadThread::PostStatus(const QString& text, int code)
{
    PostToComponent(WM_BL_STATUS, text, code);
}

void TUploadThread::PostActionStatus(int status)
{
    PostToComponent(WM_BL_ACTION_STATUS, QString(), status);
}

QByteArray TUploadThread::SoftResetCommand() const
{
    // Trimmed first so that the command ends in exactly one CR: " RST\r\n" becomes "RST\r".
    return ToSystemCodePage(UseCRinRSTcommand ? SoftResetCmd.trimmed() + QLatin1Char('\r') : SoftResetCmd);
}

void TUploadThread::RunUDP()
{
    TUDPBlockSocket socket;
    try {
        QString error;
        const std::optional<QByteArray> image = BuildUploadImage(WsadBin, WsadHex, error);
        // A blank local address binds to every interface.
        const QString bindIp = FLocalIP.trimmed().isEmpty() ? QStringLiteral("0.0.0.0") : FLocalIP;
        // The image is checked first, so a bad hex text stops a discovery too.
        if (!image) {
            PostStatus(QStringLiteral("UDP Thread exception error: ") + error, -202);
            PostActionStatus(-1);
        } else if (!SetUpBootSocket(socket, bindIp, RemoteIP, RemotePort)) {
            PostStatus(QStringLiteral("WiFi error # ") + socket.LastErrorDesc(), socket.LastError());
            PostActionStatus(-1);
        } else if (GetWiFiList) {
            DiscoverModules(socket);
        } else {
            FImage = *image;
            RunUDPBootloader(socket);
        }
    } catch (...) {
        PostStatus(QStringLiteral("UDP Thread exception error: ") + ExceptionText(std::current_exception(), UnknownError),
                   -202);
        PostActionStatus(-1);
    }
    // Reached after every branch and after any caught exception, so the window may close once the
    // socket is shut.
    socket.CloseSocket();
    *FCanClose = true;
}

void TUploadThread::DiscoverModules(TUDPBlockSocket& socket)
{
    try {
        socket.Connect(FDiscoveryHost, FModulePort);
        // The same keyword goes to every check started below.
        const QString keyword = WifiPassword.trimmed().isEmpty() ? FSearchKeyword : WifiPassword;
        socket.SendString(ToSystemCodePage(keyword));

        ModsList.clear();
        QStringList addresses;
        int malformed = 0;
        int foreign = 0;
        const QDeadlineTimer listening(DiscoveryListenMs);
        // Any data resets idle, so only the time limit and the answer count bound a host that
        // keeps answering.
        for (int idle = 0; idle <= DiscoveryQuietPolls;) {
            if (listening.hasExpired() || addresses.size() >= DiscoveryMaxAnswers) {
                qCWarning(lcDiscovery, "Wi-Fi module discovery: stopped listening at %lld answer(s), more kept coming",
                          qlonglong(addresses.size()));
                break;
            }
            if (!socket.CanRead(100)) {
                ++idle;
                continue;
            }
            idle = 0;
            const QString answer = FromSystemCodePage(socket.RecvPacket(1000));
            if (answer.isEmpty())
                continue;
            // Anyone on the network may answer: a bad answer costs only its own entry.
            const QStringList fields = SplitStr(answer, QStringLiteral(","));
            // An answer needs an address, a second field and a name; a control character could add
            // lines of its own to the module list.
            if (fields.size() < 3 || HasControlChars(answer)) {
                ++malformed;
                continue;
            }
            // Only the module itself may name the address its check goes to.
            if (fields[0] != socket.GetRemoteSinIP()) {
                ++foreign;
                continue;
            }
            // An "address,name" line, the form into which MergeModuleList inserts results.
            ModsList.append(fields[0] + QLatin1Char(',') + fields[2]);
            addresses.append(fields[0]);
        }

        // Each check holds its own share of the slots, so a check that ends after this thread is
        // gone still finds them valid.
        InfoArray = std::make_shared<TDiscoverySlots>();
        InfoArray->InfoArray = QStringList(addresses.size(), QString());
        for (qsizetype j = 0; j < addresses.size(); ++j) {
            // Each check frees itself when done; its slot index matches its answer's place in
            // ModsList.
            auto* check = new TCheckWiFi(InfoArray, int(j));
            check->RemoteIP = addresses[j];
            check->RemotePort = FModulePort;
            check->FWifiPassword = keyword;
            check->Start();
        }

        // The copy is taken after WaitForSlots cleared Waiting, so no check changes the slots any
        // more.
        const bool allDone = WaitForSlots();
        QStringList results;
        {
            std::lock_guard lock(InfoArray->Lock);
            results = InfoArray->InfoArray;
        }
        // Results that cannot make a whole line are counted with the malformed answers.
        malformed += FailUnlistableResults(results);
        if (malformed > 0)
            qCWarning(lcDiscovery, "Wi-Fi module discovery: %d malformed answer(s) skipped", malformed);
        if (foreign > 0)
            qCWarning(lcDiscovery, "Wi-Fi module discovery: %d answer(s) naming another address skipped", foreign);

        // No answers end as a timeout, after the slot wait's full three seconds, because an empty
        // slot list never counts as done.
        if (addresses.isEmpty()) {
            PostStatus(QStringLiteral("Get WiFi modules list - Timeout"), -200);
            PostActionStatus(-1);
            return;
        }
        // Modules whose checks are still running are left out; the others are listed.
        if (!allDone)
            PostStatus(QStringLiteral("Get WiFi modules list - some modules did not answer in time"), BL_MODULES_LATE);
        ModsList = MergeModuleList(ModsList, results);
        const QString list = ModuleListText(ModsList);
        PostToComponent(WM_BL_WIFI_LIST, list, ModsList.size());
        // Both messages carry the list text and its line count.
        PostToComponent(WM_BL_ACTION_STATUS, list, ModsList.size());
    } catch (...) {
        PostStatus(QStringLiteral("GetWiFiModulesList Thread exception error: ")
                       + ExceptionText(std::current_exception(), UnknownError),
                   -201);
        PostActionStatus(-1);
    }
}

bool TUploadThread::WaitForSlots()
{
    bool allDone = false;
    for (int pass = 0; pass < SlotWaitPasses && !allDone; ++pass) {
        {
            std::lock_guard lock(InfoArray->Lock);
            const QStringList& results = InfoArray->InfoArray;
            // Done once every slot holds a result; an empty slot list never counts as done.
            allDone = !results.isEmpty() && std::none_of(results.begin(), results.end(), [](const QString& s) { return s.isEmpty(); });
        }
        UploadDelay(100);
    }
    // Checks that end from now on drop their results.
    std::lock_guard lock(InfoArray->Lock);
    // Report writes only while Waiting is true, under this same lock.
    InfoArray->Waiting = false;
    return allDone;
}

void TUploadThread::RunUDPBootloader(TUDPBlockSocket& socket)
{
    const QByteArray cr = QByteArrayLiteral("\r");
    // Ask the module to reset whatever it bridges; its answer does not matter.
    socket.Connect(RemoteIP, FModulePort);
    // The reset goes to the command port FModulePort; the CR below goes to the data port
    // RemotePort.
    socket.SendString(QByteArrayLiteral("AT+RST?\r"));
    socket.Connect(RemoteIP, RemotePort);
    socket.SendString(cr);

    // The address and port are checked only after the reset was sent to them.
    if (RemotePort.trimmed().isEmpty() || RemoteIP.trimmed().isEmpty()) {
        PostStatus(RemotePort.trimmed().isEmpty() ? QStringLiteral("Missing or bad Port")
                                                  : QStringLiteral("Missing or bad IP address"),
                   -200);
        PostActionStatus(-1);
        return;
    }
    socket.Connect(RemoteIP, RemotePort);
    socket.SendString(cr);
    // With a soft reset the 100 ms pause comes before the command; without one it comes after the
    // CR.
    if (UseSoftReset) {
        UploadDelay(100);
        socket.SendString(SoftResetCommand());
    }
    // One check after all the sends covers a failure of any of them.
    if (socket.LastError() != 0) {
        PostStatus(socket.LastErrorDesc(), socket.LastError());
        PostActionStatus(-1);
        return;
    }
    if (!UseSoftReset)
        UploadDelay(100);

    TUdpBootLink link(socket, RemoteIP + QLatin1Char(':') + RemotePort + QStringLiteral(" - no response from BLS"));
    RunBootloader(link);
}

void TUploadThread::RunUART()
{
    TBlockSerial port;
    port.DeadlockTimeout = 1000;
    TUartBootLink link(port, ComPort);
    try {
        QString error;
        const std::optional<QByteArray> image = BuildUploadImage(WsadBin, WsadHex, error);
        if (!image) {
            PostStatus(QStringLiteral("UART_Bootloader Thread exception error: ") + error, -200);
            PostActionStatus(-1);
        } else {
            FImage = *image;
            UploadDelay(50);
            port.DeadlockTimeout = 5000;
            bool isNumber = false;
            // A baud rate that is not a number falls back to 9600.
            const int baud = BaudRate.toInt(&isNumber, 10);
            // Up to three tries to open and configure the port, closing it and waiting 500 between
            // tries.
            for (int attempt = 0; attempt < 3; ++attempt) {
                if (attempt > 0) {
                    port.CloseSocket();
                    UploadDelay(500);
                }
                port.Connect(ComPort);
                if (port.LastError() == 0)
                    port.Config(isNumber ? baud : 9600, 8, 'N', 0, false, false);
                if (port.LastError() == 0)
                    break;
            }
            if (port.LastError() != 0) {
                PostStatus(link.ErrorText(), link.ErrorCode());
                PostActionStatus(-1);
            } else {
                if (UseSoftReset) {
                    // Bluetooth links wait 2500 before the soft reset is sent.
                    if (UseBluetooth)
                        UploadDelay(2500);
                    port.SendString(SoftResetCommand());
                }
                RunBootloader(link);
            }
        }
    } catch (...) {
        PostStatus(QStringLiteral("UART_Bootloader Thread exception error: ")
                       + ExceptionText(std::current_exception(), UnknownError),
                   -200);
        PostActionStatus(-1);
    }
    port.CloseSocket();
    *FCanClose = true;
}

void TUploadThread::RunBootloader(TBootLink& link)
{
    if (!WaitBLSPrompt(link)) {
        if (link.ReadFailed())
            return EndWithLinkError(link);
        PostStatus(link.NoResponseText(), -100);
        PostToComponent(WM_BL_ACTION, QString(), _check_bls);
        PostActionStatus(-1);
        return;
    }
    const QString info = ReadBLSInfo(link);
    if (link.ReadFailed())
        return EndWithLinkError(link);
    // Page sizes from 1 to 64 KiB pass; the image is padded to whole pages below.
    if (FBLSInfo.PageSize <= 0 || FBLSInfo.PageSize > MaxPageSize) {
        PostStatus(QStringLiteral("ERROR - Bad PageSize from BLS [%1]").arg(info), -101);
        PostActionStatus(-1);
        return;
    }
    PostToComponent(WM_BL_INFO, info, CheckBLS ? _check_bls : _upload);
    if (CheckBLS) {
        PostActionStatus(0);
        return;
    }
    // StopBadTarget 0 goes on and 1 stops; any other value keeps the wait going until the passes
    // run out, and the wait then counts as a stop.
    if (!WaitForDecision()) {
        StopBadTarget = -1;
        PostStatus(QStringLiteral("\"Stop Bad Target - %1\"").arg(TargetNameOf(info)), -112);
        PostActionStatus(-1);
        return;
    }

    const QByteArray image = PadToPages(FImage, FBLSInfo.PageSize);
    PostToComponent(WM_BL_UPLOAD_START, QString(), image.size());
    link.RecvPacket(1000); // whatever the bootloader said before the erase
    link.Send(QByteArrayLiteral("w"));
    PostToComponent(WM_BL_ERASE_START, QString(), 0);
    link.AfterErase();
    // Elapsed time counts from the erase; SendPages restarts it at each missed request.
    FUploadStart = TickCount();
    if (!SendPages(link, image))
        return;
    // A single zero byte ends the upload.
    link.Send(QByteArray(1, '\0'));
    link.AfterEnd();
    PostToComponent(WM_BL_UPLOAD_OK, QString(), 0);
    PostActionStatus(0);
}

// The port's own error: an adapter pulled is no silent or confused bootloader.
void TUploadThread::EndWithLinkError(const TBootLink& link)
{
    PostStatus(link.ErrorText(), link.ErrorCode());
    PostActionStatus(-1);
}

bool TUploadThread::WaitBLSPrompt(TBootLink& link)
{
    // The idle limit starts at the link's FirstIdleLimit and becomes 35 after the first quiet
    // poll; a received 0 byte does not reset idle. With Passes = 3 the loop polls at most five
    // times, as passes runs from 3 down to -1.
    const TPromptLimits limits = link.PromptLimits();
    int idle = 0;
    int limit = limits.FirstIdleLimit;
    for (int passes = limits.Passes;; --passes) {
        if (link.CanRead(100)) {
            const quint8 byte = link.RecvByte(100);
            if (byte == '?')
                return true;
            if (byte != 0)
                idle = 0;
        } else {
            limit = 35;
        }
        if (link.ReadFailed() || ++idle > limit || passes < 0)
            return false;
    }
}

QString TUploadThread::ReadBLSInfo(TBootLink& link)
{
    // An own dialect without an info piece asks with the default byte.
    const QByteArray info = ToSystemCodePage(FDialect.hinfo);
    // Only the first character of hinfo is sent as the request byte.
    const std::optional<QByteArray> reply = link.RequestInfo(info.isEmpty() ? 'i' : info[0], ToSystemCodePage(FDialect.hstop));
    if (!reply)
        return {};
    return ReadWorkerInfo(FromSystemCodePage(*reply), FDialect, FBLSInfo);
}

bool TUploadThread::WaitForDecision()
{
    for (int pass = 0; pass < DecisionPasses; ++pass) {
        UploadDelay(1);
        const int answer = StopBadTarget;
        if (answer == 0 || answer == 1)
            return answer == 0;
    }
    return false;
}

bool TUploadThread::SendPages(TBootLink& link, const QByteArray& image)
{
    const qint64 total = image.size();
    const int pageSize = FBLSInfo.PageSize;
    qint64 sent = 0;
    int misses = 0;
    bool firstRequest = true;
    while (sent < total) {
        if (link.RecvByte(200) != PageRequest) {
            if (link.ReadFailed()) {
                EndWithLinkError(link);
                return false;
            }
            if (++misses > MissedRequestsAllowed) {
                PostStatus(QStringLiteral("Timeout"), -200);
                PostActionStatus(-1);
                return false;
            }
            FUploadStart = TickCount();
            continue;
        }
        if (firstRequest) {
            PostToComponent(WM_BL_ERASE_END, QString(), 0);
            firstRequest = false;
        }
        // The image was padded to whole pages, so every slice is a full page.
        if (!link.Send(PageStart + image.mid(sent, pageSize))) {
            EndWithLinkError(link);
            return false;
        }
        sent += pageSize;
        // 384 bytes in 128-byte pages report 33, 66 and 100.
        FProgress = int(sent * 100 / total);
        PostToComponent(WM_BL_PROGRESS, ElapsedTimeText(TickCount() - FUploadStart), FProgress);
    }
    return true;
}
