#pragma once

#include "DeviceNotifications.h"
#include "Events.h"
#include "SerialComm.h"
#include "TComponent.h"
#include "TMessageWindow.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <stdexcept>

// One serial port as the device look-ups describe it.
struct TXwComInfo {
    QString sPort;
    int iPort = 0;
    QString PortType;
    QString VID;
    QString PID;
    QString Serial;
    QString Manufacturer;
    QString Chip;
};

// One FTDI port a look-up has seen; the same eight fields.
using TFT232RLIST = TXwComInfo;

// One volume.
struct TXwVolInfo {
    QString DeviceID;
    qint64 FreeSpace = 0;
    QString FileSystem;
    qint64 Size = 0;
    QString VolName;
    QString VolSerial;
    QString FulName;
    QString PNPDeviceID;
};

// One entry of GetAvailableComPorts: its text and the port number.
struct TComPortEntry {
    QString Text;
    int Number = 0;
};

// inout: 1 for an arrival, 0 for a removal.
using TOnComDetect = std::function<void(TObject* Sender, const QString& ComPort, int inout)>;
using TOnVolumeDetect = std::function<void(TObject* Sender, const QString& Volume, int inout)>;
using TOnUSBDetect = std::function<void(TObject* Sender, const QString& UsbName, const QString& vid,
                                        const QString& pid, int inout)>;
// The array comes by value; count says how many leading records are valid.
using TOnNewVolInfo = std::function<void(TObject* Sender, QList<TXwVolInfo> XwVolInfo, int count)>;
using TOnNewComInfo = std::function<void(TObject* Sender, QList<TXwComInfo> XwComInfo, int count)>;

// The detector posts this to itself to run a device look-up after the notification is done.
constexpr unsigned WM_USBDETECTOR_LOOKUP = WM_USER + 10001;

// The serial-number text the maker writes into its own USBasp programmers.
#ifndef ORVIK_MAKER_PROGRAMMER_SERIAL
#define ORVIK_MAKER_PROGRAMMER_SERIAL "orvik.pl"
#endif
inline const QString MakerProgrammerSerial = QStringLiteral(ORVIK_MAKER_PROGRAMMER_SERIAL);

// Reports serial ports, volumes and USB devices that arrive or leave, and describes
// new ports and USB disks through the device look-ups (XwWmiU.cpp).
class TXwUsbDetector : public TComponent {
    Q_OBJECT
public:
    explicit TXwUsbDetector(QObject* AOwner);
    ~TXwUsbDetector() override;

    QString Version() const { return FVersion; }

    // Every piece between the delimiters, in order; a trailing delimiter gives an empty
    // last piece. Source counts up to its first NUL.
    static void SplitStr(const QString& Source, const QString& Delimiter, QStringList& DelimitedList);

    // The serial ports the system lists, sorted by text (letter case ignored).
    void GetAvailableComPorts(QList<TComPortEntry>& Ports, bool WithNames);
    // The same from a given port map.
    static QList<TComPortEntry> ComPortsOfMap(const QList<TSerialCommEntry>& map, bool WithNames);

    int GetAvailableComPortsEx();
    int GetAvailableVolumens();
    void CheckUSBasp();

    TOnComDetect OnComDetect;
    TOnVolumeDetect OnVolumeDetect;
    TOnUSBDetect OnUsbDetect;
    TOnNewVolInfo OnNewVolInfo;
    TOnNewComInfo OnNewComInfo;

    QByteArray ComPort; // the latest port notification's name, system code page
    QList<TXwVolInfo> XwAllVolInfo;
    QList<TXwComInfo> XwComInfo;
    QList<TFT232RLIST> Ft232RList;
    int Ft232Rcount = 0;

protected:
    virtual void WMDeviceChange(TMessage& Msg);

private:
    void WndProc(TMessage& Msg);
    bool RegisterUsbNotification();
    void PostLookUp(const QString& command, const QString& argument);
    void RunLookUp(const QByteArray& text);

    void PortChange(const TDevBroadcast& port, int inout);
    void VolumeChange(const TDevBroadcast& volume, int inout);
    void InterfaceChange(const TDevBroadcast& deviceInterface, int inout);

    // Device look-ups, in XwWmiU.cpp.
    void GetNewComInfo(const QString& port);
    void ReadPortAnswer(const QStringList& answer, const QString& port, const QString& name,
                        QList<TXwComInfo>& records, bool& matched);
    void GetNewVolInfo(const QString& name);
    int ReadVolumeInfo(const QStringList& DriveText, const QString& name);
    void ApplyFtdiRule(TXwComInfo& record, bool reportFailures);

    void DoComDetect(const QString& port, int inout);
    void DoVolumeDetect(const QString& volume, int inout);
    void DoUsbDetect(const QString& name, const QString& vid, const QString& pid, int inout);
    void DoNewVolInfo(const QList<TXwVolInfo>& info, int count);
    void DoNewComInfo(const QList<TXwComInfo>& info, int count);

    TMessageWindow* FWindowHandle = nullptr;
    QString FVersion;
    QStringList FLastArrivalAName;
    QList<TXwVolInfo> FXwVolInfo;
    int FdiskCounter = 0;
};

// Text helpers the detector and its look-ups share.
namespace XwDetectorText {

// What a list read past its end raises; the look-ups report it in their own boxes.
struct TListIndexError : std::out_of_range {
    explicit TListIndexError(qsizetype index);
};

QStringList Split(const QString& source, const QString& delimiter);
const QString& Piece(const QStringList& pieces, qsizetype index);
// The value of an answer line: what stands between its first two double quotes.
QString LineValue(const QString& line);
// True when an answer line "\tName = value;" names a property holding name (PNPDeviceID
// holds DeviceID); only the part before the first " = " counts, never the value.
bool IsProperty(const QString& line, QStringView name);
// COMn gives n; a device path numbers its ports from 1 (ttyS0 is COM1); 0 when there is none.
int PortNumber(const QString& port);
// A plain box centred on the screen.
void ShowPlainMessage(const QString& text);

} // namespace XwDetectorText
