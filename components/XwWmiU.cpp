/*
 * Runs device queries and turns their answer lines into port and volume records for the detector.
 * WmiQueryToList goes through a locator, a connection and ExecQuery, each refusing anything but
 * the local root\cimv2 namespace, WQL and zero flags, and flattens every answer object's text into
 * lines. The look-ups parse those lines with the XwDetectorText helpers: a Caption line opens a
 * record and the property lines after it fill the newest record. Piece raises TListIndexError on a
 * short line, and each look-up catches it with its own box, so a malformed answer ends that
 * look-up with what was read so far.
 */
#include "XwWmiU.h"

#include "DeviceLookups.h"
#include "xw_usb_detector.h"

#include <QRegularExpression>
#include <QThread>
#include <optional>

using namespace XwDetectorText;

// Any language other than WQL or any nonzero flag fails with nullopt before DeviceQuery is asked.
std::optional<QStringList> ISWbemServices::ExecQuery(const QString& query, const QString& language, int flags) const
{
    if (language != u"WQL" || flags != 0)
        return std::nullopt;
    return DeviceQuery(query);
}

std::optional<ISWbemServices> ISWbemLocator::ConnectServer(const QString& server, const QString& nameSpace,
                                                           const QString& user, const QString& password,
                                                           const QString& locale, const QString& authority,
                                                           int securityFlags) const
{
    // The namespace compares without case, so "ROOT\CIMV2" connects too, while the server must be
    // exactly ".".
    const bool local = server == u"." && nameSpace.compare(u"root\\cimv2", Qt::CaseInsensitive) == 0;
    // Any user, password, locale, authority or security flag refuses the connection with nullopt
    // rather than a partial service.
    if (!local || !user.isEmpty() || !password.isEmpty() || !locale.isEmpty() || !authority.isEmpty()
        || securityFlags != 0)
        return std::nullopt;
    return ISWbemServices{};
}

ISWbemLocator CoSWbemLocator::Create()
{
    return {};
}

// List is appended to and never cleared, so a caller passing a filled list keeps its earlier lines
// in front.
void WmiQueryToList(const QString& Query, QStringList& List)
{
    const ISWbemLocator locator = CoSWbemLocator::Create();
    const std::optional<ISWbemServices> services =
        locator.ConnectServer(QStringLiteral("."), QStringLiteral("root\\cimv2"), {}, {}, {}, {}, 0);
    if (!services)
        return;
    const std::optional<QStringList> objects = services->ExecQuery(Query, QStringLiteral("WQL"), 0);
    if (!objects)
        return;
    // CRLF is the first alternative, so it counts as one break and not as two with an empty line
    // between.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    for (const QString& text : *objects) {
        // Example: "A\r\nB\r\n" splits into "A", "B" and "", and the empty last piece is dropped
        // below; an empty text gives one empty piece, which is dropped too.
        QStringList lines = text.split(lineBreak);
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast(); // a closing line break starts no line
        List += lines;
    }
}

namespace {

const QString DeviceIdSeparator = QStringLiteral("\\\\"); // a backslash, doubled in answer text

// A fresh list each time, so a failed query and a query with no answer both come back empty.
QStringList Query(const QString& query)
{
    QStringList answer;
    WmiQueryToList(query, answer);
    return answer;
}

// "Caption = "USB Serial Port (COM3)";" gives the port type and the port.
void ReadPortCaption(const QString& line, TXwComInfo& record)
{
    // For the example, LineValue gives USB Serial Port (COM3) and the "(" split gives "USB Serial
    // Port " and "COM3)", so PortType is "USB Serial Port", sPort "COM3" and iPort 3. A caption
    // without "(" has no piece 1 and raises TListIndexError.
    const QStringList parts = Split(LineValue(line), QStringLiteral("("));
    record.PortType = Piece(parts, 0).trimmed();
    record.sPort = Piece(Split(Piece(parts, 1), QStringLiteral(")")), 0);
    record.iPort = PortNumber(record.sPort);
}

// Windows captions name the port "(COM3)"; this system's may name it by its own mark.
bool IsPortCaption(const QString& line)
{
    const QString upper = line.toUpper();
    return IsProperty(line, u"Caption") && (upper.contains(u"(COM") || upper.contains(WmiPortCaptionMark().toUpper()));
}

// Piece 1 of a device id: the vendor and product part.
QString IdPart(const QString& line)
{
    // For DeviceID = "FTDIBUS\\VID_0403+PID_6001+A50285BIA\\0000" the split gives piece 1
    // VID_0403+PID_6001+A50285BIA; a value without the doubled backslash raises TListIndexError.
    return Piece(Split(LineValue(line), DeviceIdSeparator), 1);
}

// Vendor and product, the id's first two pieces, and all pieces; without the separator
// the whole id is the serial and nothing comes back.
std::optional<QStringList> ReadVendorProduct(const QString& id, const QString& separator, TXwComInfo& record)
{
    // VID and PID are cleared rather than left, so a record read again keeps no vendor or product
    // from an earlier id.
    if (!id.contains(separator)) {
        record.VID.clear();
        record.PID.clear();
        record.Serial = id;
        return std::nullopt;
    }
    // "A&B" gives VID "A" and PID "B"; an id ending in the separator gives an empty PID. Serial is
    // left untouched on this path.
    QStringList parts = Split(id, separator);
    record.VID = Piece(parts, 0);
    record.PID = Piece(parts, 1);
    return parts;
}

// "VID_0403+PID_6001+A50285BIA": vendor, product and the serial without the interface letter.
void ReadPlusId(const QString& id, TXwComInfo& record)
{
    // Without "+" the whole id has already been stored as Serial and stays.
    const std::optional<QStringList> parts = ReadVendorProduct(id, QStringLiteral("+"), record);
    if (!parts)
        return;
    // Piece 2 must exist: "VID_0403+PID_6001" with no serial piece raises TListIndexError.
    // chopped(1) drops the last character, so "A50285BIA" becomes "A50285BI"; an empty piece is
    // kept as it is because chopped(1) needs a character.
    const QString& serial = Piece(*parts, 2);
    record.Serial = serial.isEmpty() ? serial : serial.chopped(1);
}

// "1024" gives 1024, while "" or "12GB" gives -1, so a missing size stays apart from a zero size.
qint64 NumberOrMinusOne(const QString& text)
{
    bool ok = false;
    const qint64 n = text.toLongLong(&ok);
    return ok ? n : -1;
}

} // namespace

// Only vendor VID_0403 with PID_6001 or PID_6015 names a chip; any other product leaves Chip as it
// was and adds nothing to Ft232RList.
void TXwUsbDetector::ApplyFtdiRule(TXwComInfo& record, bool reportFailures)
{
    if (record.VID != u"VID_0403")
        return;
    if (record.PID == u"PID_6001")
        record.Chip = QStringLiteral("FT232R");
    else if (record.PID == u"PID_6015")
        record.Chip = QStringLiteral("FT231X");
    else
        return;

    bool known = false;
    try {
        // Entries match by Serial alone, so of two ports with the same serial only the first one
        // seen is kept.
        known = std::any_of(Ft232RList.cbegin(), Ft232RList.cend(),
                            [&](const TFT232RLIST& entry) { return entry.Serial == record.Serial; });
    } catch (const std::exception&) {
        if (reportFailures)
            ShowPlainMessage(QStringLiteral("aerr 01-02"));
        return;
    }
    if (known)
        return;
    // Taken before the append so the box tells a failure on an empty list (aerr01) from one on a
    // list that already had entries (aerr02).
    const bool firstAddition = Ft232Rcount < 1;
    try {
        // The copy holds the record as it stands now; the look-ups call this before assigning the
        // Manufacturer line's value, so the copy keeps the record's earlier Manufacturer.
        // Ft232Rcount is kept equal to the list size.
        Ft232RList.append(record);
        Ft232Rcount = int(Ft232RList.size());
    } catch (const std::exception&) {
        if (reportFailures)
            ShowPlainMessage(firstAddition ? QStringLiteral("aerr01") : QStringLiteral("aerr02"));
    }
}

// Tries each pending arrival name with a port look-up and reports the first answer that has
// matched and whose last record has a serial; a name with no answer or no match falls through to
// the next.
void TXwUsbDetector::GetNewComInfo(const QString& port)
{
    // Not reset per name, so once an earlier name has matched, a later answer whose last record
    // has a serial is reported too.
    bool matched = false;
    // Handlers and boxes may change the arrival list meanwhile; walk the names it held.
    const QStringList names = FLastArrivalAName;
    for (const QString& name : names) {
        try {
            const QStringList answer = Query(PortLookUpQuery(port, name));
            if (answer.isEmpty())
                continue;
            // Fresh per name, so one name's partial records never reach another name's report.
            QList<TXwComInfo> records;
            ReadPortAnswer(answer, port, name, records, matched);
            if (matched && !records.isEmpty() && !records.last().Serial.isEmpty()) {
                // The full list goes out with its size as count, and the remaining names are not
                // tried.
                DoNewComInfo(records, int(records.size()));
                return;
            }
            QThread::yieldCurrentThread();
        } catch (const std::exception& e) {
            ShowPlainMessage(QStringLiteral("#err0041 GetNewComInfo Exception : ") + QString::fromUtf8(e.what()));
        }
    }
}

// Reads one port look-up answer into records; matched is set only when a DeviceID line ties the
// port to name, by name inside the serial piece of a "+" id or by any "&" id.
void TXwUsbDetector::ReadPortAnswer(const QStringList& answer, const QString& port, const QString& name,
                                    QList<TXwComInfo>& records, bool& matched)
{
    for (const QString& line : answer) {
        // A port caption opens a record whose Serial is name until a DeviceID line says otherwise.
        if (IsPortCaption(line)) {
            records.append(TXwComInfo{});
            ReadPortCaption(line, records.last());
            if (records.last().sPort != port) {
                records.removeLast(); // another port whose name starts alike (COM10 for COM1)
                return;
            }
            records.last().Serial = name;
            continue;
        }
        // Lines before the first port caption belong to no record and are skipped.
        if (records.isEmpty())
            continue;
        TXwComInfo& record = records.last();
        const bool deviceId = IsProperty(line, u"DeviceID");
        const bool bluetooth = line.contains(u"BTHENUM");
        // A Bluetooth id keeps its third doubled-backslash piece as Serial and overrides the
        // caption's port type; matched stays as it was.
        if (deviceId && bluetooth && line.toUpper().contains(u"COM")) {
            record.Serial = Piece(Split(LineValue(line), DeviceIdSeparator), 2);
            record.PortType = QStringLiteral("Bluetooth");
        } else if (deviceId && !bluetooth && line.contains(u'+')) {
            const QString id = IdPart(line);
            ReadPlusId(id, record);
            // With no "+" in the id part the whole id is now Serial and the record stays
            // unmatched.
            if (!id.contains(u'+'))
                continue;
            // Compared without case inside the serial piece, e.g. name A50285BI within A50285BIA;
            // a serial without the name ends reading at once.
            if (!Piece(Split(id, QStringLiteral("+")), 2).toUpper().contains(name.toUpper()))
                return;
            matched = true;
            record.Serial = name;
        } else if (deviceId && !bluetooth && line.contains(u'&')) {
            // An "&" only outside the id part leaves Serial as the whole id and reading goes on
            // unmatched.
            if (!ReadVendorProduct(IdPart(line), QStringLiteral("&"), record))
                continue;
            record.Serial = name;
            matched = true;
        } else if (IsProperty(line, u"Manufacturer")) {
            // Runs on the record before Manufacturer is set, with failure boxes on.
            ApplyFtdiRule(record, true);
            record.Manufacturer = LineValue(line);
        }
    }
}

// Every Caption line, port caption or not, opens a slot, and resizing to the running count drops
// slots left over from a longer earlier listing.
int TXwUsbDetector::GetAvailableComPortsEx()
{
    try {
        const QStringList answer = Query(AllSerialPortsQuery());
        // An empty answer returns 0 and leaves XwComInfo as it was.
        if (answer.isEmpty())
            return 0;
        int count = 0;
        for (const QString& line : answer) {
            if (IsProperty(line, u"Caption")) {
                ++count;
                XwComInfo.resize(count);
                XwComInfo[count - 1] = {}; // nothing of an earlier listing stays in the slot
                ReadPortCaption(line, XwComInfo[count - 1]);
                continue;
            }
            if (count == 0)
                continue;
            TXwComInfo& record = XwComInfo[count - 1];
            if (IsProperty(line, u"DeviceID") && line.contains(u"BTHENUM")) {
                record.Serial = Piece(Split(LineValue(line), DeviceIdSeparator), 2);
                record.PortType = QStringLiteral("Bluetooth");
            } else if (IsProperty(line, u"DeviceID")) {
                ReadPlusId(IdPart(line), record);
            } else if (IsProperty(line, u"Manufacturer")) {
                // Failures inside the FTDI rule are not shown here.
                ApplyFtdiRule(record, false);
                record.Manufacturer = LineValue(line);
            }
        }
        return count;
    } catch (const std::exception&) {
        ShowPlainMessage(QStringLiteral("#error in: GetAvailableComPortsEx()"));
        return 0;
    }
}

void TXwUsbDetector::CheckUSBasp()
{
    try {
        // Joined and uppercased, so both the USBasp mark and the maker's serial match anywhere in
        // the answer and without case.
        const QString answer = Query(UsbAspQuery()).join(u'\n').toUpper();
        if (!answer.contains(u"USBASP"))
            return;
        const QString name = answer.contains(MakerProgrammerSerial.toUpper()) ? QStringLiteral("Orvik-USBASP")
                                                                              : QStringLiteral("USBasp clone");
        // Only an arrival (1) is reported, with the fixed USBasp vendor and product; the answer
        // supplies neither.
        DoUsbDetect(name, QStringLiteral("VID_16C0"), QStringLiteral("PID_05DC"), 1);
    } catch (const std::exception&) {
        // the search reports nothing, not even its failures
    }
}

// Builds FXwVolInfo from a disk-drive answer in three passes, each turning one query's lines into
// the next query, and returns the number of volumes. Every record shares the last Caption seen.
int TXwUsbDetector::ReadVolumeInfo(const QStringList& DriveText, const QString& name)
{
    try {
        // Drives to partitions.
        QString caption;
        QStringList partitionText;
        for (const QString& line : DriveText) {
            if (IsProperty(line, u"Caption"))
                caption = LineValue(line);
            else if (IsProperty(line, u"DeviceID"))
                partitionText << Query(DiskPartitionsQuery(LineValue(line))) << QString();
            // Not an else: the PNPDeviceID line itself is copied so the next pass can find the
            // drive's serial after its partitions.
            if (IsProperty(line, u"PNPDeviceID"))
                partitionText << line << QString();
        }

        // Partitions to logical disks: a drive's first partition only, then on to its PNPDeviceID.
        QStringList volumeText;
        QStringList serials;
        QString givenName = name;
        while (!partitionText.isEmpty()) {
            if (IsProperty(partitionText.first(), u"DeviceID")) {
                volumeText << Query(PartitionLogicalDisksQuery(LineValue(partitionText.first()))) << QString();
                partitionText.removeFirst();
                const bool drivePending = std::any_of(partitionText.cbegin(), partitionText.cend(),
                                                      [](const QString& l) { return IsProperty(l, u"PNPDeviceID"); });
                // When no PNPDeviceID line remains, givenName stays and every volume will carry
                // name.
                if (drivePending) {
                    while (!IsProperty(partitionText.first(), u"PNPDeviceID"))
                        partitionText.removeFirst();
                    // From "USBSTOR\\DISK&VEN_X\\SERIAL1&0" piece 2 is "SERIAL1&0" and its first
                    // "&" piece "SERIAL1" is kept; the PNPDeviceID line is then removed below.
                    const QString instance = Piece(Split(LineValue(partitionText.first()), DeviceIdSeparator), 2);
                    serials.append(Piece(Split(instance, QStringLiteral("&")), 0));
                    // Once any drive has a serial, all volumes take serials by position instead of
                    // name.
                    givenName.clear();
                }
            }
            if (!partitionText.isEmpty())
                partitionText.removeFirst();
        }

        // Logical disks to records.
        int count = 0;
        for (const QString& line : std::as_const(volumeText)) {
            if (IsProperty(line, u"DeviceID")) {
                TXwVolInfo record;
                record.DeviceID = LineValue(line);
                record.FulName = caption;
                // Volume 0 gets serials[0], volume 1 serials[1]; more volumes than serials raises
                // TListIndexError, which the catch turns into 0.
                record.PNPDeviceID = givenName.isEmpty() ? Piece(serials, count) : givenName;
                // Growing by one per DeviceID line also cuts the list back to one at the first
                // record, so nothing beyond count stays from a longer earlier call.
                FXwVolInfo.resize(count + 1);
                FXwVolInfo[count++] = record;
                continue;
            }
            // Lines before the first logical disk's DeviceID belong to no record.
            if (count == 0)
                continue;
            TXwVolInfo& record = FXwVolInfo[count - 1];
            if (IsProperty(line, u"FileSystem"))
                record.FileSystem = LineValue(line);
            else if (IsProperty(line, u"FreeSpace"))
                record.FreeSpace = NumberOrMinusOne(LineValue(line));
            else if (IsProperty(line, u"Size"))
                record.Size = NumberOrMinusOne(LineValue(line));
            else if (IsProperty(line, u"VolumeName"))
                record.VolName = LineValue(line);
            else if (IsProperty(line, u"VolumeSerialNumber"))
                record.VolSerial = LineValue(line);
        }
        return count;
    } catch (const std::exception&) {
        ShowPlainMessage(QStringLiteral("Debug ERR #177"));
        return 0;
    }
}

// ReadVolumeInfo shows its own failures and returns 0, so the handler may be told count 0.
void TXwUsbDetector::GetNewVolInfo(const QString& name)
{
    try {
        const QStringList answer = Query(VolumeLookUpQuery(name));
        // An empty answer reports nothing at all.
        if (answer.isEmpty())
            return;
        const int count = ReadVolumeInfo(answer, name);
        DoNewVolInfo(FXwVolInfo, count);
    } catch (const std::exception&) {
        ShowPlainMessage(QStringLiteral("Debug Err #166"));
    }
}

// Zeroing the counter first leaves it 0 after an early return or a failure.
int TXwUsbDetector::GetAvailableVolumens()
{
    FdiskCounter = 0;
    try {
        const QStringList answer = Query(AllRemovableDisksQuery());
        if (answer.isEmpty())
            return 0;
        QStringList captions;
        for (const QString& line : answer)
            if (IsProperty(line, u"Caption"))
                captions.append(LineValue(line));
        // An empty name makes every volume take its drive's serial as PNPDeviceID.
        const int count = ReadVolumeInfo(answer, QString());
        XwAllVolInfo.resize(count);
        for (int i = 0; i < count; ++i) {
            XwAllVolInfo[i] = FXwVolInfo[i];
            // Volume i takes the i-th drive's caption; more volumes than captions raises
            // TListIndexError and the catch returns 0.
            XwAllVolInfo[i].FulName = Piece(captions, i);
        }
        FdiskCounter = count;
        return FdiskCounter;
    } catch (const std::exception&) {
        ShowPlainMessage(QStringLiteral("Debug ERR #155"));
        return 0;
    }
}
