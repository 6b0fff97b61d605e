/*
 * Turns Windows device-change messages into detector events and holds the text helpers the
 * look-ups use. The constructor makes a message window, routes its messages to WndProc and
 * registers for USB interface notices; WMDeviceChange hands each arrival or removal by broadcast
 * type to the port, volume or interface handler, which fires the matching On* event. Interface
 * arrivals record a name in FLastArrivalAName; a port or volume arrival finding one there posts
 * itself a look-up message, and RunLookUp then runs GetNewComInfo or GetNewVolInfo after the
 * notification has been handled. GetAvailableComPorts lists ports from the serial port map.
 */
#include "xw_usb_detector.h"

#include "Codepage.h"
#include "Dialogs.h"

#include <QApplication>
#include <algorithm>

using namespace XwDetectorText;

namespace {

constexpr int MaxPortNameLength = 261;
// One bit per drive letter, bit 0 for A up to bit 25 for Z.
constexpr int DriveLetterCount = 26;
const QString UsbAspVid = QStringLiteral("VID_16C0");
const QString UsbAspPid = QStringLiteral("PID_05DC");

// "COM3\0xx" gives "COM3"; text without a NUL comes back whole.
QString UpToNul(const QString& text)
{
    const qsizetype nul = text.indexOf(QChar(0));
    return nul < 0 ? text : text.left(nul);
}

// The kind of a port map entry, from the driver's device name.
QString PortKind(const QString& deviceName)
{
    // Checked in this order, so a name holding both "serial" and "vcp" is a serial port; a name
    // matching none is returned trimmed as its own kind.
    if (deviceName.contains(u"serial", Qt::CaseInsensitive))
        return QStringLiteral("Serial com port");
    if (deviceName.contains(u"vcp", Qt::CaseInsensitive))
        return QStringLiteral("Virtual com port");
    if (deviceName.contains(u"\\bth", Qt::CaseInsensitive))
        return QStringLiteral("Bluetooth com port");
    return deviceName.trimmed();
}

} // namespace

namespace XwDetectorText {

// Index 2 gives "List index out of bounds (2)".
TListIndexError::TListIndexError(qsizetype index)
    : std::out_of_range("List index out of bounds (" + std::to_string(index) + ")")
{
}

QStringList Split(const QString& source, const QString& delimiter)
{
    QStringList pieces;
    TXwUsbDetector::SplitStr(source, delimiter, pieces);
    return pieces;
}

// Raising instead of returning an empty string lets each look-up's catch end a malformed read; the
// reference is valid only while pieces lives, so LineValue copies it before its temporary list
// goes.
const QString& Piece(const QStringList& pieces, qsizetype index)
{
    if (index < 0 || index >= pieces.size())
        throw TListIndexError(index);
    return pieces[index];
}

QString LineValue(const QString& line)
{
    // Caption = "X"; splits on quotes into "Caption = ", "X" and ";"; a line without a quote
    // raises TListIndexError.
    return Piece(Split(line, QStringLiteral("\"")), 1);
}

bool IsProperty(const QString& line, QStringView name)
{
    // A line without " = " names no property at all.
    const qsizetype equals = line.indexOf(QLatin1String(" = "));
    return equals >= 0 && QStringView(line).left(equals).contains(name);
}

int PortNumber(const QString& port)
{
    bool ok = false;
    // A device path takes its trailing digits: "/dev/ttyS0" gives 1, and one ending in no digit
    // gives 0.
    if (port.startsWith(u'/')) {
        qsizetype digits = port.size();
        while (digits > 0 && port[digits - 1].isDigit())
            --digits;
        const int n = port.mid(digits).toInt(&ok);
        return ok ? n + 1 : 0;
    }
    // Any three leading characters are skipped, so "COM12" gives 12, and "COM" or "COMX" gives 0.
    const int n = port.mid(3).toInt(&ok);
    return ok ? n : 0;
}

void ShowPlainMessage(const QString& text)
{
    MessageBox(nullptr, text, QApplication::applicationName(), MB_OK);
}

} // namespace XwDetectorText

TXwUsbDetector::TXwUsbDetector(QObject* AOwner) : TComponent(AOwner)
{
    // Owned here and deleted in the destructor.
    FWindowHandle = new TMessageWindow(this);
    FWindowHandle->WndProc = [this](TMessage& Msg) { WndProc(Msg); };
    // A top-level window on Windows: port and volume broadcasts reach it unasked.
    AddTopLevelWindow(FWindowHandle->Handle());
    // The result is ignored; construction goes on either way.
    RegisterUsbNotification();
    FVersion = QStringLiteral("1.7");
    Ft232Rcount = 0;
}

TXwUsbDetector::~TXwUsbDetector()
{
    // Its channel dies with it, which also ends the notification registration.
    delete FWindowHandle;
}

bool TXwUsbDetector::RegisterUsbNotification()
{
    DEV_BROADCAST_DEVICEINTERFACE filter;
    filter.dbcc_size = 32;
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    filter.dbcc_reserved = 0;
    filter.dbcc_classguid = GUID_DEVINTERFACE_USB_DEVICE;
    // True when registration gives a nonzero result.
    return RegisterDeviceNotification(FWindowHandle->Handle(), filter, DEVICE_NOTIFY_WINDOW_HANDLE) != 0;
}

void TXwUsbDetector::WndProc(TMessage& Msg)
{
    // A throwing handler is shown in a box and not passed on, so both look-up and device-change
    // messages answer 0; other messages are left as they came.
    if (Msg.Msg == WM_DEVICECHANGE) {
        try {
            WMDeviceChange(Msg);
        } catch (const std::exception& e) {
            ShowPlainMessage(QStringLiteral("#error XwUsbDetector: ") + QString::fromUtf8(e.what()));
        }
        Msg.Result = 0;
    } else if (Msg.Msg == WM_USBDETECTOR_LOOKUP) {
        // A message without text runs nothing.
        const auto text = std::static_pointer_cast<QByteArray>(Msg.Obj);
        try {
            if (text)
                RunLookUp(*text);
        } catch (const std::exception&) {
            ShowPlainMessage(QStringLiteral("Debug ERR #133"));
        }
        Msg.Result = 0;
    }
}

void TXwUsbDetector::PostLookUp(const QString& command, const QString& argument)
{
    // The text travels with the message and goes with its last reference.
    FWindowHandle->PostMessage(WM_USBDETECTOR_LOOKUP, 0, 0,
                               std::make_shared<QByteArray>(ToSystemCodePage(command + u':' + argument)));
}

void TXwUsbDetector::RunLookUp(const QByteArray& text)
{
    // The argument is all that follows the first colon, so a name holding one stays whole.
    const QString command = FromSystemCodePage(text);
    // "DoNewComInfo:COM3" gives verb DoNewComInfo and argument COM3; text without a colon or with
    // another verb does nothing.
    const qsizetype colon = command.indexOf(u':');
    if (colon < 0)
        return;
    const QString verb = command.left(colon);
    const QString argument = command.mid(colon + 1);
    if (verb == u"DoNewVolInfo")
        GetNewVolInfo(argument);
    else if (verb == u"DoNewComInfo")
        GetNewComInfo(argument);
}

void TXwUsbDetector::WMDeviceChange(TMessage& Msg)
{
    // Other device-change codes are ignored.
    if (Msg.WParam != DBT_DEVICEARRIVAL && Msg.WParam != DBT_DEVICEREMOVECOMPLETE)
        return;
    const auto* header = static_cast<const TDevBroadcast*>(Msg.Obj.get());
    if (!header)
        return;
    const int inout = Msg.WParam == DBT_DEVICEARRIVAL ? 1 : 0;
    switch (header->DeviceType) {
    case DBT_DEVTYP_PORT: PortChange(*header, inout); break;
    case DBT_DEVTYP_VOLUME: VolumeChange(*header, inout); break;
    case DBT_DEVTYP_DEVICEINTERFACE: InterfaceChange(*header, inout); break;
    default: break;
    }
}

void TXwUsbDetector::PortChange(const TDevBroadcast& port, int inout)
{
    // Cut at its NUL and at 261 characters, and name is read back from the code-page copy so both
    // hold the same text.
    ComPort = ToSystemCodePage(UpToNul(port.Name).left(MaxPortNameLength));
    const QString name = FromSystemCodePage(ComPort);
    // A port that comes or goes is no longer the FTDI port a look-up saw.
    const auto seen = std::find_if(Ft232RList.begin(), Ft232RList.end(),
                                   [&](const TFT232RLIST& entry) { return entry.sPort == name; });
    if (seen != Ft232RList.end()) {
        *seen = Ft232RList.last();
        Ft232RList.removeLast();
        Ft232Rcount = int(Ft232RList.size());
    }
    // Fired for removals as well as arrivals, before any look-up.
    DoComDetect(name, inout);
    // The look-up needs an arrival name to search for; being posted, it runs after this
    // notification returns.
    if (!FLastArrivalAName.isEmpty() && inout == 1)
        PostLookUp(QStringLiteral("DoNewComInfo"), name);
}

void TXwUsbDetector::VolumeChange(const TDevBroadcast& volume, int inout)
{
    int bit = 0;
    // The lowest set bit wins: UnitMask 0x0C has bits 2 and 3 and reports only "C".
    while (bit < DriveLetterCount && !(volume.UnitMask & (quint32(1) << bit)))
        ++bit;
    if (bit == DriveLetterCount)
        return; // no drive letter in the mask: nothing to name
    DoVolumeDetect(QString(QChar(u'A' + bit)), inout);
    // The look-up searches the first recorded arrival name.
    if (!FLastArrivalAName.isEmpty())
        PostLookUp(QStringLiteral("DoNewVolInfo"), FLastArrivalAName.first());
}

void TXwUsbDetector::InterfaceChange(const TDevBroadcast& deviceInterface, int inout)
{
    const QString interfaceName = UpToNul(deviceInterface.Name);
    QString vid, pid, serial;
    try {
        // "\\?\USB#VID_16C0&PID_05DC#SER1#{...}" gives piece 1 "VID_16C0&PID_05DC" and piece 2
        // "SER1", the serial.
        const QStringList parts = Split(interfaceName, QStringLiteral("#"));
        QString idPart = interfaceName;
        // With fewer than two pieces, after the box, the whole name is split on "&" for the ids.
        if (parts.size() < 2)
            ShowPlainMessage(QStringLiteral("Debug error #1"));
        else
            idPart = parts[1];
        if (parts.size() > 2)
            serial = parts[2];
        const QStringList ids = Split(idPart, QStringLiteral("&"));
        // value() gives an empty string for a missing piece, so a short id yields an empty VID or
        // PID instead of raising.
        vid = ids.value(0);
        pid = ids.value(1);
    } catch (const std::exception&) {
        ShowPlainMessage(QStringLiteral("Debug ERR #188"));
    }

    QString name = serial;
    // Only the USBasp vendor and product replace the serial with a fixed name, chosen by whether
    // the serial equals the maker's.
    if (vid == UsbAspVid && pid == UsbAspPid)
        name = serial == MakerProgrammerSerial ? QStringLiteral("Orvik-USBASP") : QStringLiteral("USBasp clone");

    if (inout == 1) {
        // Appended even when the name is already there; only a removal takes names out.
        FLastArrivalAName.append(name);
    } else {
        // Drops only the first entry equal to name without regard to case; an unknown name changes
        // nothing.
        const auto first = std::find_if(FLastArrivalAName.begin(), FLastArrivalAName.end(), [&](const QString& n) {
            return n.compare(name, Qt::CaseInsensitive) == 0;
        });
        if (first != FLastArrivalAName.end())
            FLastArrivalAName.erase(first);
    }
    DoUsbDetect(name, vid, pid, inout);
}

void TXwUsbDetector::SplitStr(const QString& Source, const QString& Delimiter, QStringList& DelimitedList)
{
    try {
        // Cleared first, so a failure leaves an empty or partial list, never the caller's old
        // pieces.
        DelimitedList.clear();
        const QString source = UpToNul(Source);
        if (Delimiter.isEmpty()) {
            DelimitedList.append(source);
            return;
        }
        // A NUL delimiter can never be found past the cut: the whole text is the one piece.
        DelimitedList = source.split(Delimiter, Qt::KeepEmptyParts);
    } catch (const std::exception&) {
        ShowPlainMessage(QStringLiteral("Debug ERR #144"));
    }
}

void TXwUsbDetector::GetAvailableComPorts(QList<TComPortEntry>& Ports, bool WithNames)
{
    try {
        // If reading or converting the map throws, Ports keeps its earlier contents.
        Ports = ComPortsOfMap(ReadSerialCommMap(), WithNames);
    } catch (const std::exception&) {
        ShowPlainMessage(QStringLiteral("#err43 - GetAvailableComPorts Exception"));
    }
}

QList<TComPortEntry> TXwUsbDetector::ComPortsOfMap(const QList<TSerialCommEntry>& map, bool WithNames)
{
    QList<TComPortEntry> ports;
    for (const TSerialCommEntry& value : map) {
        const QString port = UpToNul(value.PortName);
        const int number = PortNumber(port);
        // Entries whose name gives no port number, such as "COMX", are left out.
        if (number <= 0)
            continue;
        // "COM3" is padded to seven characters: "COM3   Serial com port"; a longer name is not
        // cut.
        const QString text = WithNames ? port.leftJustified(7, u' ') + PortKind(value.DeviceName) : port;
        ports.append({text, number});
    }
    // By text, not number, so "COM10" sorts before "COM2"; equal texts keep map order.
    std::stable_sort(ports.begin(), ports.end(), [](const TComPortEntry& a, const TComPortEntry& b) {
        return a.Text.compare(b.Text, Qt::CaseInsensitive) < 0;
    });
    return ports;
}

void TXwUsbDetector::DoComDetect(const QString& port, int inout)
{
    // Each Do* call does nothing when its handler is unset.
    if (OnComDetect)
        OnComDetect(this, port, inout);
}

void TXwUsbDetector::DoVolumeDetect(const QString& volume, int inout)
{
    if (OnVolumeDetect)
        OnVolumeDetect(this, volume, inout);
}

void TXwUsbDetector::DoUsbDetect(const QString& name, const QString& vid, const QString& pid, int inout)
{
    if (OnUsbDetect)
        OnUsbDetect(this, name, vid, pid, inout);
}

void TXwUsbDetector::DoNewVolInfo(const QList<TXwVolInfo>& info, int count)
{
    if (OnNewVolInfo)
        OnNewVolInfo(this, info, count);
}

void TXwUsbDetector::DoNewComInfo(const QList<TXwComInfo>& info, int count)
{
    if (OnNewComInfo)
        OnNewComInfo(this, info, count);
}
