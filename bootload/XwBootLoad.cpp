/*
 * Runs the component's actions on the main thread and turns the worker's reports into events. Each
 * action passes MayStart, NewWorker creates one TUploadThread that copies what it needs from the
 * component, and StartWorker starts it. The worker and Wi-Fi checks post messages to a private
 * message window, and WndProc maps each message to an event or a field. FUploadThread stays
 * non-null from creation until the worker's OnTerminate clears it, and that is what refuses a
 * second action. The owner form's close query is chained so that closing is refused while
 * XwBootCanClose is false.
 */
#include "XwBootLoad.h"

#include "CheckWiFiThreadU.h"
#include "Codepage.h"
#include "Dialogs.h"
#include "FirmwareImage.h"
#include "ModuleList.h"
#include "TMessageWindow.h"
#include "TRegistry.h"
#include "UartUploadThreadU.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

namespace {

// A blank value counts as none: the discovery always needs a keyword and a target.
QString ReadSetting(const QString& name, const QString& fallback)
{
    TRegistry reg;
    if (!reg.OpenKeyReadOnly(TRegistry::ApplicationKey()))
        return fallback;
    const QString value = reg.ReadString(name).value_or(QString());
    // Only an absent or all-whitespace value falls back; a value with text is returned untrimmed.
    return value.trimmed().isEmpty() ? fallback : value;
}

} // namespace

TXwBootload::TXwBootload(QObject* AOwner)
    : TComponent(AOwner),
      FXwBootLoadHWND(new TMessageWindow(this)),
      FMasterForm(OwnerForm()),
      FDiscoveryTarget(ReadSetting(DiscoveryTargetKey, DefaultDiscoveryTarget)),
      FSearchKeyword(ReadSetting(SearchKeywordKey, DefaultSearchKeyword))
{
    // Reports from the worker and from TCheckWiFi arrive as posts to this window, and this routes
    // them to WndProc.
    FXwBootLoadHWND->WndProc = [this](TMessage& message) { WndProc(message); };
    if (FMasterForm) {
        // The form's previous handler is kept, called first by MasterFormCloseQuery, and put back
        // by the destructor.
        FOrgOnCloseQuery = FMasterForm->OnCloseQuery;
        FMasterForm->OnCloseQuery = [this](TObject* Sender, bool& CanClose) { MasterFormCloseQuery(Sender, CanClose); };
    }
}

// A worker or check still running is left to run out: it holds only shared state and
// the window's handle, whose posts are dropped from now on.
TXwBootload::~TXwBootload()
{
    FWiFiList.clear();
    if (FMasterForm)
        FMasterForm->OnCloseQuery = FOrgOnCloseQuery;
    // Clearing WndProc before the delete keeps any message handled during the window's teardown
    // away from this component.
    FXwBootLoadHWND->WndProc = nullptr;
    delete FXwBootLoadHWND;
}

TMessageTarget TXwBootload::WindowHandle() const
{
    return FXwBootLoadHWND->Handle();
}

QString TXwBootload::DiscoveryHost() const
{
    const qsizetype colon = FDiscoveryTarget.lastIndexOf(QLatin1Char(':'));
    return (colon < 0 ? FDiscoveryTarget : FDiscoveryTarget.left(colon)).trimmed();
}

QString TXwBootload::ModulePort() const
{
    const qsizetype colon = FDiscoveryTarget.lastIndexOf(QLatin1Char(':'));
    // A target without a colon takes its port from DefaultDiscoveryTarget, the part after its
    // colon.
    return colon < 0 ? DefaultDiscoveryTarget.section(QLatin1Char(':'), 1) : FDiscoveryTarget.mid(colon + 1).trimmed();
}

// ---- properties ---------------------------------------------------------------

void TXwBootload::SetRemoteIP(const QString& value)
{
    // While Wi-Fi is active, a different value is refused and flagged, and MayStart rejects
    // bootloader actions until a later set clears the flag by giving the same value or arriving
    // with Wi-Fi off.
    FChangeIpProblem = FWiFiActive && value != FRemoteIP;
    if (!FChangeIpProblem)
        FRemoteIP = value;
}

void TXwBootload::SetRemotePort(const QString& value)
{
    FChangePortProblem = FWiFiActive && value != FRemotePort;
    if (!FChangePortProblem)
        FRemotePort = value;
}

QString TXwBootload::KeywordOr(const QString& password) const
{
    return password.trimmed().isEmpty() ? FSearchKeyword : password;
}

void TXwBootload::SetWiFiActive(bool value)
{
    // Turning on does not set FWiFiActive here; it only starts a check, and WndProc sets the flag
    // when WM_BL_WIFI_CONNECT reports a pass.
    if (value == FWiFiActive)
        return;
    if (!value) {
        FWiFiActive = false;
        DoWiFiConnect(false);
        return;
    }
    // The keyword is stored back, so after a blank password the property reads the keyword.
    FWifiPassword = KeywordOr(FWifiPassword);
    auto* check = new TCheckWiFi(nullptr, -1);
    check->RemoteIP = FRemoteIP;
    check->RemotePort = ModulePort();
    check->FWifiPassword = FWifiPassword;
    // The check's result comes back to this component's window as WM_BL_WIFI_CONNECT and
    // WM_BL_IS_ESP.
    check->pParent = WindowHandle();
    check->Start();
}

// ---- events -------------------------------------------------------------------

void TXwBootload::DoStatus(const QString& text, int code)
{
    if (OnStatus)
        OnStatus(this, text, code);
}

void TXwBootload::DoWiFiConnect(bool success)
{
    // Without an OnWiFiConnect handler, no status is reported either.
    if (!OnWiFiConnect)
        return;
    OnWiFiConnect(this, success);
    if (success)
        DoStatus(QStringLiteral("WiFi Connected Success"), 0);
    else
        DoStatus(QStringLiteral("WiFi Disconnected"), -215);
}

void TXwBootload::DoInfoBLS(const QString& text, bool& stop, TMBaction action)
{
    const TBLSINFO info = ReadEventInfo(text, FDialect.hstart);
    // Go is the default; only the handler can turn it into a refusal.
    stop = false;
    if (OnInfoBLS)
        OnInfoBLS(this, info, action, stop);
    // The worker waits while StopBadTarget is -1 and reads 1 as refuse and 0 as go.
    if (FUploadThread)
        FUploadThread->StopBadTarget = stop ? 1 : 0;
}

// A check of a module the user has since left for another one reports on no module
// at all; a check of the module chosen again counts.
bool TXwBootload::IsChosenModule(const QString& checked) const
{
    return checked == CheckedModule(FRemoteIP, ModulePort());
}

void TXwBootload::WndProc(TMessage& message)
{
    // The text travels as a shared QString object; it is copied out and the object released before
    // any handler runs.
    const QString text = message.Obj ? *static_cast<const QString*>(message.Obj.get()) : QString();
    message.Obj.reset();
    const int value = int(message.LParam);
    switch (message.Msg) {
    case WM_BL_PROGRESS:
        if (OnUploadProgress)
            OnUploadProgress(this, text, qMin(value, 100));
        break;
    case WM_BL_INFO:
        FStopBadTarget = false;
        DoInfoBLS(text, FStopBadTarget, TMBaction(value));
        break;
    case WM_BL_STATUS: DoStatus(text, value); break;
    case WM_BL_UPLOAD_OK:
        if (OnUploadOK)
            OnUploadOK(this);
        break;
    case WM_BL_UPLOAD_START:
        if (OnUploadStart)
            OnUploadStart(this, value);
        break;
    case WM_BL_WIFI_LIST:
        FWiFiList = ParseModuleList(text, value);
        if (OnGetWiFiList)
            OnGetWiFiList(this, FWiFiList, value);
        break;
    case WM_BL_WIFI_CONNECT:
        // A check answering for a module other than the one now chosen is ignored.
        if (!IsChosenModule(text))
            break;
        // STARTED and FAILED both leave Wi-Fi inactive; only PASSED makes it active.
        FWiFiActive = value == WIFI_CONNECT_PASSED;
        if (value == WIFI_CONNECT_STARTED) {
            DoStatus(QStringLiteral("connecting"), 999);
        } else if (value == WIFI_CONNECT_PASSED) {
            DoWiFiConnect(true);
        } else if (value == WIFI_CONNECT_FAILED) {
            DoStatus(QStringLiteral("WIFI Connection problem"), -200);
            DoWiFiConnect(false);
        }
        break;
    // The worker's final status and action are kept for OnActionEnd in UploadThreadTerminated.
    case WM_BL_ACTION_STATUS: FActionStatus = value; break;
    case WM_BL_ACTION: FAction = TMBaction(value); break;
    case WM_BL_IS_ESP:
        if (IsChosenModule(text))
            FIsESP8266 = value == 1;
        break;
    case WM_BL_ERASE_START:
        if (OnEraseFlashStart)
            OnEraseFlashStart(this);
        break;
    case WM_BL_ERASE_END:
        if (OnEraseFlashEnd)
            OnEraseFlashEnd(this);
        break;
    default: break;
    }
}

// ---- close-query hold ---------------------------------------------------------

void TXwBootload::MasterFormCloseQuery(TObject* Sender, bool& CanClose)
{
    if (FOrgOnCloseQuery)
        FOrgOnCloseQuery(Sender, CanClose);
    // Closing is refused only when the original handler allowed it and a worker still holds
    // XwBootCanClose false.
    if (!CanClose || XwBootCanClose)
        return;
    if (OnWaitThreadEnd)
        OnWaitThreadEnd(this);
    if (FMasterForm) {
        // The form stays disabled and faded until UploadThreadTerminated enables it again.
        FMasterForm->setEnabled(false);
        FMasterForm->setWindowOpacity(230.0 / 255.0);
    }
    MessageBox(nullptr, QStringLiteral("Wait for XwBootloader Thread end"), QCoreApplication::applicationName(), MB_OK);
    CanClose = false;
}

// ---- actions ------------------------------------------------------------------

bool TXwBootload::MayStart(bool bootloaderAction)
{
    if (FUploadThread) {
        DoStatus(QStringLiteral("Thread is Active, try again"), -250);
        return false;
    }
    // Listing Wi-Fi modules skips the connection and address checks.
    if (!bootloaderAction)
        return true;
    if (FUseQuarvel_WIFI && !FWiFiActive) {
        DoStatus(QStringLiteral("WiFi not connected"), -200);
        return false;
    }
    if (FChangeIpProblem || FChangePortProblem) {
        DoStatus(QStringLiteral("Can't change IP address or port while WiFi is connected!"), -200);
        return false;
    }
    return true;
}

TUploadThread* TXwBootload::NewWorker(TMBaction action)
{
    // FAction is set before the worker exists, because the worker's constructor copies from this
    // component.
    FAction = action;
    FUploadThread = new TUploadThread(*this);
    return FUploadThread;
}

void TXwBootload::CopyBootloaderSettings(TUploadThread& worker) const
{
    worker.UseSoftReset = FUseSoftRST;
    worker.SoftResetCmd = FSoftRSTCommand;
    worker.UseCRinRSTcommand = FUseCRafterSoftRST;
    worker.UseQuarvel_WIFI = FUseQuarvel_WIFI;
    // Only the addresses of the chosen route are copied; the other route's fields keep their
    // defaults.
    if (FUseQuarvel_WIFI) {
        worker.RemoteIP = FRemoteIP;
        worker.RemotePort = FRemotePort;
    } else {
        worker.ComPort = FComPort;
        worker.BaudRate = FBaudrate;
        worker.UseBluetooth = FUseBluetooth;
    }
}

void TXwBootload::StartWorker(TUploadThread* worker)
{
    // Runs on the main thread once every message the worker posted has been handled.
    worker->OnTerminate = [self = QPointer<TXwBootload>(this)](TThread*) {
        if (self)
            self->UploadThreadTerminated();
    };
    worker->Start();
}

void TXwBootload::UploadThreadTerminated()
{
    // Once this is null, MayStart accepts the next action.
    FUploadThread = nullptr;
    if (OnActionEnd)
        OnActionEnd(this, FAction, FActionStatus);
    if (FMasterForm)
        FMasterForm->setEnabled(true);
}

void TXwBootload::CheckBLS()
{
    if (!MayStart(true))
        return;
    TUploadThread* worker = NewWorker(_check_bls);
    worker->CheckBLS = true;
    CopyBootloaderSettings(*worker);
    StartWorker(worker);
}

// An upload needs an image: an empty one would have the target erased for nothing.
bool TXwBootload::MayUpload(const QByteArray& image)
{
    if (!MayStart(true))
        return false;
    if (image.isEmpty()) {
        DoStatus(QStringLiteral("Upload refused - no firmware image"), BL_NO_IMAGE);
        return false;
    }
    return true;
}

void TXwBootload::UploadBIN()
{
    if (!MayUpload(FWsadBIN))
        return;
    TUploadThread* worker = NewWorker(_upload);
    worker->WsadBin = FWsadBIN;
    CopyBootloaderSettings(*worker);
    StartWorker(worker);
}

void TXwBootload::UploadHEX()
{
    if (!MayUpload(FWsadHEX))
        return;
    TUploadThread* worker = NewWorker(_upload);
    worker->WsadHex = FWsadHEX;
    CopyBootloaderSettings(*worker);
    StartWorker(worker);
}

void TXwBootload::GetWiFiModulesList()
{
    if (!MayStart(false))
        return;
    TUploadThread* worker = NewWorker(_wifi_list);
    // The route is forced to UDP, and no bootloader settings are copied, since the list needs
    // none.
    worker->UseQuarvel_WIFI = true;
    worker->GetWiFiList = true;
    StartWorker(worker);
}

// ---- images -------------------------------------------------------------------

bool TXwBootload::ReadHexFromFile(const QString& fileName)
{
    const std::optional<QByteArray> text = QFileInfo::exists(fileName) ? ReadTextFileAsSystemText(fileName) : std::nullopt;
    if (!text) {
        FReadError = QStringLiteral("cannot read %1").arg(fileName);
        return false;
    }
    // A rejected file leaves no image behind, so no upload can send a stale or empty one.
    FWsadHEX = HexToImage(*text, &FReadError);
    // The image holds two hex digits per byte, so 2048 digits give a length of 1024.
    WsadLength = qint32(FWsadHEX.size() / 2);
    // Only one image is held at a time: loading one kind clears the other.
    FWsadBIN.clear();
    return !FWsadHEX.isEmpty();
}

bool TXwBootload::ReadBinFromFile(const QString& fileName)
{
    QFile file(fileName);
    if (!file.exists() || !file.open(QIODevice::ReadOnly)) {
        FReadError = QStringLiteral("cannot read %1").arg(fileName);
        return false;
    }
    FReadError.clear();
    // An empty file still returns true; MayUpload then refuses to send the empty image.
    FWsadBIN = file.readAll();
    WsadLength = qint32(FWsadBIN.size());
    FWsadHEX.clear();
    return true;
}

QString TXwBootload::StreamToString(QIODevice* stream) const
{
    return ::StreamToString(stream);
}

void TXwBootload::LoadBINfromStream(QIODevice* stream)
{
    // A null stream leaves both images as they were.
    if (!stream)
        return;
    FWsadBIN = ReadWholeStream(stream);
    FWsadHEX.clear();
}

void TXwBootload::LoadHEXfromStream(QIODevice* stream)
{
    if (!stream)
        return;
    // The stream's text is converted to the system code page before HexToImage parses it.
    FWsadHEX = HexToImage(ToSystemCodePage(StreamToString(stream)), &FReadError);
    FWsadBIN.clear();
}

void TXwBootload::SetOwnerHeader(const QString& hd)
{
    OwnerHeader = hd;
    // FDialect follows the header, and DoInfoBLS reads its hstart to parse the bootloader's info.
    FDialect.SetHeader(hd);
}
