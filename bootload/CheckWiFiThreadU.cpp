#include "CheckWiFiThreadU.h"

#include "BootLink.h"
#include "BootloadDefs.h"
#include "Codepage.h"
#include "ModuleList.h"
#include "TUDPBlockSocket.h"

namespace {

constexpr int AnswerWaitMs = 2000;
const QString EspInfoMarker = QStringLiteral(":ext#info:");

void SendText(TUDPBlockSocket& socket, const QString& text)
{
    socket.SendString(ToSystemCodePage(text));
}

// The next answer without white space, or nullopt when none comes in time.
std::optional<QString> AwaitAnswer(TUDPBlockSocket& socket)
{
    if (!socket.CanRead(AnswerWaitMs))
        return std::nullopt;
    return RemoveWhiteSpace(FromSystemCodePage(socket.RecvPacket(AnswerWaitMs)));
}

// The comma-separated fields after "+ok=" of an answer, or nothing when it is not one.
QStringList OkFields(const QString& answer)
{
    if (!answer.startsWith(QStringLiteral("+ok=")))
        return {};
    return SplitStr(SplitStr(answer, QStringLiteral("=")).value(1), QStringLiteral(","));
}

} // namespace

QString RemoveWhiteSpace(const QString& text)
{
    QString result;
    result.reserve(text.size());
    for (const QChar c : text)
        if (!c.isSpace())
            result.append(c);
    return result;
}

TCheckWiFi::TCheckWiFi(std::shared_ptr<TDiscoverySlots> parentThread, int idx)
    : TThread(true), FParentThread(std::move(parentThread)), Fidx(idx)
{
    FreeOnTerminate = true;
}

void TCheckWiFi::Execute()
{
    if (!FParentThread)
        Post(WM_BL_WIFI_CONNECT, WIFI_CONNECT_STARTED);
    bool passed = false;
    try {
        passed = CheckModule();
    } catch (...) {
        passed = false;
    }
    Report(passed);
}

bool TCheckWiFi::CheckModule()
{
    TUDPBlockSocket socket;
    FinfoString.clear();
    // A socket that failed to set up shows as a module that does not answer.
    SetUpBootSocket(socket, QStringLiteral("0.0.0.0"), RemoteIP, RemotePort);

    SendText(socket, FWifiPassword);
    if (!socket.CanRead(AnswerWaitMs))
        return false;
    QString answer = FromSystemCodePage(socket.RecvPacket(AnswerWaitMs));

    if (answer.contains(EspInfoMarker)) {
        Fetch(answer, EspInfoMarker);
        // The line end a module may close its answer with is no part of its text.
        FinfoString = answer.trimmed() + EspTypeMarker + QStringLiteral(",");
        Post(WM_BL_IS_ESP, 1);
        return true;
    }
    if (!RemoteIP.isEmpty() && answer.contains(RemoteIP)) {
        Post(WM_BL_IS_ESP, 0);
        return CheckAtCommandModule(socket);
    }
    return false;
}

bool TCheckWiFi::CheckAtCommandModule(TUDPBlockSocket& socket)
{
    SendText(socket, QStringLiteral("+ok"));
    if (socket.CanRead(AnswerWaitMs))
        socket.RecvPacket(AnswerWaitMs); // an optional echo of the keyword's acceptance

    SendText(socket, QStringLiteral("AT+\r"));
    if (AwaitAnswer(socket) != QStringLiteral("+ok"))
        return false;

    SendText(socket, QStringLiteral("AT+CID\r"));
    if (AwaitAnswer(socket) != ExpectedModuleId)
        return false;

    SendText(socket, QStringLiteral("AT+NETP=?\r"));
    const std::optional<QString> netp = AwaitAnswer(socket);
    const QStringList link = OkFields(netp.value_or(QString()));
    if (link.size() < 3)
        return false;
    FinfoString = link[2] + QLatin1Char(',') + link[0] + QLatin1Char(',') + link[1] + QLatin1Char(',');

    SendText(socket, QStringLiteral("AT+UART\r"));
    const QStringList uart = OkFields(RemoveWhiteSpace(FromSystemCodePage(socket.RecvPacket(AnswerWaitMs))));
    if (uart.isEmpty())
        return false;
    FinfoString += uart[0] + QLatin1Char(',') + AtTypeMarker + QLatin1Char(',');
    return true;
}

void TCheckWiFi::Report(bool passed)
{
    if (!passed)
        FinfoString = QStringLiteral("error");
    if (!FParentThread) {
        Post(WM_BL_WIFI_CONNECT, passed ? WIFI_CONNECT_PASSED : WIFI_CONNECT_FAILED);
        return;
    }
    std::lock_guard lock(FParentThread->Lock);
    if (FParentThread->Waiting && Fidx >= 0 && Fidx < FParentThread->InfoArray.size())
        FParentThread->InfoArray[Fidx] = FinfoString;
}

// A single check's reports name the module it checked: the user may have chosen
// another one by the time they arrive.
void TCheckWiFi::Post(unsigned msg, int lParam) const
{
    if (!FParentThread)
        PostText(pParent, msg, CheckedModule(RemoteIP, RemotePort), lParam);
}
