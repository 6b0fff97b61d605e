/*
 * Tests the WQL engine and its helpers: RunWql against a small in-memory repository, WqlLike's
 * wildcards, WqlEscape, WmiObjectText's exact output and WmiQueryToList's splitting of lines. It
 * also checks that the locator connects only to "." and that a query not in WQL yields no result.
 * The SystemWmi tests run against the machine's own repository and compare its port captions and
 * listed ports with ReadSerialCommMap. RunWql returns no value for a query it cannot read, and an
 * empty list for a readable query that matches nothing; several tests depend on that difference.
 */
#include "SerialComm.h"
#include "WmiQuery.h"
#include "XwWmiU.h"
#include "wmi_answers_fixture.h"
#include "xw_usb_detector.h"

#include <gtest/gtest.h>

namespace {

// A small in-memory system: two ports, one disk with two partitions.
class TFakeRepository : public TWmiRepository {
public:
    // Class names are compared without case, which lets a query say win32_pnpentity.
    QList<TWmiObject> Instances(const QString& className) const override
    {
        // The third entry has only a DeviceID, so it can match a filter yet yield no Caption line.
        if (className.compare(u"Win32_PnPEntity", Qt::CaseInsensitive) == 0)
            return {Port("FT232R USB UART (COM3)", "FTDIBUS\\VID_0403+PID_6001+A50285BIA\\0000"),
                    Port("USB-SERIAL CH340 (COM10)", "USB\\VID_1A86&PID_7523\\5&2C3D&0&2"),
                    {QStringLiteral("Win32_PnPEntity"), {{QStringLiteral("DeviceID"), QStringLiteral("ROOT\\X")}}}};
        if (className.compare(u"Win32_DiskDrive", Qt::CaseInsensitive) == 0)
            return {{QStringLiteral("Win32_DiskDrive"),
                     {{QStringLiteral("DeviceID"), QStringLiteral("\\\\.\\PHYSICALDRIVE1")},
                      {QStringLiteral("MediaType"), QStringLiteral("Removable Media")},
                      {QStringLiteral("Caption"), QStringLiteral("Stick")}}}};
        return {};
    }
    // Each call is recorded as class|id|assoc; whatever is asked, one partition comes back, with
    // Index flagged false so it prints unquoted.
    QList<TWmiObject> Associators(const QString& className, const QString& deviceId,
                                  const QString& assocClass) const override
    {
        AskedAssociators.append(className + u'|' + deviceId + u'|' + assocClass);
        return {{QStringLiteral("Win32_DiskPartition"),
                 {{QStringLiteral("DeviceID"), QStringLiteral("Disk #1, Partition #0")},
                  {QStringLiteral("Index"), QStringLiteral("0"), false}}}};
    }

    // Mutable, because Associators is const and still records what it was asked.
    mutable QStringList AskedAssociators;

private:
    // Both ports store Manufacturer FTDI, and DeviceID and PNPDeviceID hold the same id, so a
    // filter on either behaves alike.
    static TWmiObject Port(const char* caption, const char* id)
    {
        return {QStringLiteral("Win32_PnPEntity"),
                {{QStringLiteral("PNPDeviceID"), QString::fromLatin1(id)},
                 {QStringLiteral("Manufacturer"), QStringLiteral("FTDI")},
                 {QStringLiteral("DeviceID"), QString::fromLatin1(id)},
                 {QStringLiteral("Caption"), QString::fromLatin1(caption)}}};
    }
};

// Takes the text between the first two quotes of each tab-indented Caption line; an empty optional
// gives an empty list.
QStringList Captions(const std::optional<QStringList>& answer)
{
    QStringList captions;
    for (const QString& text : answer.value_or(QStringList{}))
        for (const QString& line : text.split(u'\n'))
            if (line.startsWith(QStringLiteral("\tCaption")))
                captions.append(line.section(u'"', 1, 1));
    return captions;
}

// % matches any run, empty included, _ matches exactly one character, case is ignored, and the
// whole text must match, so "abcd" fails "abc".
TEST(Wql, LikeFollowsWqlWildcards)
{
    struct {
        const char* text;
        const char* pattern;
        bool match;
    } cases[] = {
        {"USB Serial Port (COM3)", "%(COM3%", true},   {"USB Serial Port (COM3)", "%(com3%", true},
        {"USB Serial Port (COM3)", "%(COM1%", false},  {"Removable Media", "Removable Media%", true},
        {"External hard disk media", "External hard disk%", true}, {"Fixed hard disk media", "Removable Media%", false},
        {"abc", "a_c", true},                           {"abc", "a_", false},
        {"", "%", true},                                {"", "%%", true},
        {"aXbXc", "%b%c", true},                        {"aXbXc", "%b%d", false},
        {"abc", "abc", true},                           {"abcd", "abc", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WqlLike(QString::fromLatin1(c.text), QString::fromLatin1(c.pattern)), c.match)
            << c.text << " LIKE " << c.pattern;
}

// First case: "%(COM1%" also hits "(COM10)", and the FTDI port joins through its PNPDeviceID,
// giving both captions.
TEST(Wql, SelectFiltersWithLikeAndOrAndParentheses)
{
    const TFakeRepository repository;
    struct {
        const char* query;
        QStringList captions;
    } cases[] = {
        {R"(SELECT Caption,Description,DeviceID,Manufacturer FROM Win32_PnPEntity WHERE Caption Like "%(COM1%"  or PNPDeviceID Like "%A50285BI%")",
         {"FT232R USB UART (COM3)", "USB-SERIAL CH340 (COM10)"}},
        {R"(SELECT Caption FROM win32_pnpentity WHERE Caption Like "%(COM%" and not (DeviceID Like "FTDI%"))",
         {"USB-SERIAL CH340 (COM10)"}},
        {R"(SELECT *  FROM Win32_PnPEntity WHERE Caption Like "%USBASP%")", {}},
        {R"(select Caption,DeviceID  from Win32_diskdrive where (MediaType Like "Removable Media%" or MediaType Like "External hard disk%") )",
         {"Stick"}},
        {R"(SELECT Caption FROM Win32_PnPEntity WHERE DeviceID = "ROOT\\X")", {}},
        {R"(SELECT Caption FROM Win32_Processor)", {}},
    };
    for (const auto& c : cases) {
        const std::optional<QStringList> answer = RunWql(QString::fromLatin1(c.query), repository);
        ASSERT_TRUE(answer.has_value()) << c.query;
        EXPECT_EQ(Captions(answer), c.captions) << c.query;
    }
    // An object with no caption still answers; its text just has no Caption line.
    EXPECT_EQ(RunWql(R"(SELECT Caption FROM Win32_PnPEntity WHERE DeviceID = "ROOT\\X")", repository)->size(), 1);
}

// Properties are printed sorted by name, not in select or storage order: DeviceID,Caption comes
// out as Caption then DeviceID.
TEST(Wql, ObjectTextListsSelectedPropertiesInOrderWithEscapes)
{
    const TFakeRepository repository;
    const std::optional<QStringList> answer =
        RunWql(R"(SELECT DeviceID,Caption FROM Win32_PnPEntity WHERE Caption Like "%COM3%")", repository);
    ASSERT_TRUE(answer.has_value());
    ASSERT_EQ(answer->size(), 1);
    EXPECT_EQ(answer->first(), QStringLiteral("\ninstance of Win32_PnPEntity\n{\n"
                                              "\tCaption = \"FT232R USB UART (COM3)\";\n"
                                              "\tDeviceID = \"FTDIBUS\\\\VID_0403+PID_6001+A50285BIA\\\\0000\";\n"
                                              "};\n"));
    const TWmiObject quoted{QStringLiteral("X"),
                            {{QStringLiteral("b"), QStringLiteral("say \"hi\"")}, {QStringLiteral("A"), "7", false}}};
    // Quoted values get their quotes escaped and backslashes doubled; a property flagged false,
    // like A, is written bare.
    EXPECT_EQ(WmiObjectText(quoted), QStringLiteral("\ninstance of X\n{\n\tA = 7;\n\tb = \"say \\\"hi\\\"\";\n};\n"));
}

// The escaped id \\\\.\\PHYSICALDRIVE1 reaches the repository with each doubled backslash halved.
TEST(Wql, AssociatorsTakeTheUnescapedId)
{
    TFakeRepository repository;
    const std::optional<QStringList> answer = RunWql(
        R"(ASSOCIATORS OF {Win32_DiskDrive.DeviceID="\\\\.\\PHYSICALDRIVE1"} WHERE AssocClass = Win32_DiskDriveToDiskPartition )",
        repository);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(repository.AskedAssociators,
              QStringList{R"(Win32_DiskDrive|\\.\PHYSICALDRIVE1|Win32_DiskDriveToDiskPartition)"});
    ASSERT_EQ(answer->size(), 1);
    EXPECT_TRUE(answer->first().contains(u"\tIndex = 0;"));
}

// Each query here is malformed or not a SELECT or complete ASSOCIATORS statement, so RunWql gives
// no value instead of an empty list.
TEST(Wql, UnreadableQueriesFail)
{
    const TFakeRepository repository;
    for (const char* query : {
             "",
             "SELECT FROM Win32_PnPEntity",
             R"(SELECT Caption FROM Win32_PnPEntity WHERE Caption Like "%open)",
             R"(SELECT Caption FROM Win32_PnPEntity WHERE (Caption Like "%a%")",
             R"(SELECT Caption FROM Win32_PnPEntity WHERE Caption Like "%a%" trailing)",
             R"(SELECT Caption FROM Win32_Processor WHERE Caption Like)",
             R"(ASSOCIATORS OF {Win32_DiskDrive.DeviceID="x"})",
             "DELETE FROM Win32_PnPEntity",
         })
        EXPECT_FALSE(RunWql(QString::fromLatin1(query), repository).has_value()) << query;
}

TEST(Wql, EscapedNameCannotWidenAQuery)
{
    const TFakeRepository repository;
    // The name holds a quote and % signs; once escaped, it stays a single pattern value, so no
    // caption matches.
    const QString name = QStringLiteral(R"(x%" or Caption Like "%)");
    const QString query =
        QStringLiteral(R"(SELECT Caption FROM Win32_PnPEntity WHERE PNPDeviceID Like "%%1%")").arg(WqlEscape(name));
    const std::optional<QStringList> answer = RunWql(query, repository);
    ASSERT_TRUE(answer.has_value());
    EXPECT_TRUE(answer->isEmpty());
}

// A leading newline gives an empty first line, \r\n counts as one break, and a query with no
// answer appends nothing.
TEST(WmiQueryToList, AppendsEveryLineOfEveryObjectAndFailsSilently)
{
    TRecordedWmi wmi;
    wmi.Answers[QStringLiteral("q")] = {QStringLiteral("\ninstance of A\n{\n\tX = 1;\n};\n"),
                                        QStringLiteral("instance of B\r\n{\r\n};")};
    QStringList list{QStringLiteral("kept")};
    WmiQueryToList(QStringLiteral("q"), list);
    EXPECT_EQ(list, QStringList({"kept", "", "instance of A", "{", "\tX = 1;", "};", "instance of B", "{", "};"}));
    WmiQueryToList(QStringLiteral("unknown"), list);
    EXPECT_EQ(list.size(), 9);

    EXPECT_FALSE(CoSWbemLocator::Create().ConnectServer("remote", "root\\cimv2", {}, {}, {}, {}, 0).has_value());
    const std::optional<ISWbemServices> local = CoSWbemLocator::Create().ConnectServer(".", "root\\cimv2", {}, {}, {}, {}, 0);
    ASSERT_TRUE(local.has_value());
    // Even with q answered above, ExecQuery given the language "SQL" yields no value.
    EXPECT_FALSE(local->ExecQuery(QStringLiteral("q"), QStringLiteral("SQL"), 0).has_value());
}

// On any machine: every serial port the system lists answers the all-ports query, its
// device path in the caption, and the disk queries read.
TEST(SystemWmi, PortsAndDisksAnswerInObjectTextForm)
{
    // Runs against the machine's own repository, so what it finds depends on the host.
    const std::unique_ptr<TWmiRepository> system = SystemWmiRepository();
    const std::optional<QStringList> ports = RunWql(
        QStringLiteral(R"(SELECT Caption,DeviceID,Manufacturer FROM Win32_PnPEntity WHERE Caption Like "%%1%" )")
            .arg(WmiPortCaptionMark()),
        *system);
    ASSERT_TRUE(ports.has_value());
    const QStringList captions = Captions(ports);
    for (const TSerialCommEntry& port : ReadSerialCommMap())
        EXPECT_TRUE(captions.join(u'\n').contains(u'(' + port.PortName + u')')) << port.PortName.toStdString();

    const std::optional<QStringList> disks = RunWql(
        R"(select Caption,PNPDeviceID,DeviceID  from Win32_diskdrive where (MediaType Like "Removable Media%" or MediaType Like "External hard disk%") )",
        *system);
    ASSERT_TRUE(disks.has_value());
    // Caption is the first line of each disk text, because properties are printed sorted by name.
    for (const QString& disk : *disks)
        EXPECT_TRUE(disk.startsWith(u"\ninstance of Win32_DiskDrive\n{\n\tCaption = ")) << disk.toStdString();
}

TEST(SystemWmi, EveryListedPortReadsBackThroughTheLookUps)
{
    TBoxRecorder boxes;
    TXwUsbDetector detector(nullptr);
    const QList<TSerialCommEntry> map = ReadSerialCommMap();
    // Only the first map.size() slots are read, matching the count returned.
    EXPECT_EQ(detector.GetAvailableComPortsEx(), map.size());
    QStringList found;
    for (const TXwComInfo& port : detector.XwComInfo.mid(0, map.size()))
        found.append(port.sPort);
    for (const TSerialCommEntry& port : map)
        EXPECT_TRUE(found.contains(port.PortName)) << port.PortName.toStdString();
    EXPECT_TRUE(boxes.Texts.isEmpty());
}

} // namespace
