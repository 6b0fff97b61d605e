/*
 * Checks the text helpers behind bootloader and module handling, each called as a plain function.
 * ReadWorkerInfo returns the trimmed reply when it finds the dialect's start text and fills
 * TBLSINFO from the comma-separated fields after it. ReadEventInfo and TargetNameOf read the same
 * fields, and ReadEventInfo keeps parentheses. TBootDialect splits an owner header into info byte,
 * start and stop text, with optional page size, address and reply prefix. The module helpers merge
 * discovery answers with check results, flag texts holding control characters and parse the merged
 * list. ElapsedTimeText formats milliseconds and RemoveWhiteSpace strips every kind of space.
 */
#include "BlsInfo.h"
#include "CheckWiFiThreadU.h"
#include "ModuleList.h"

#include <gtest/gtest.h>

namespace {

TEST(ReadWorkerInfo, FieldsAfterTheStartText)
{
    TBLSINFO info;
    // Leading spaces and the trailing CR LF are cut. The prefix before "&" stays in the returned
    // text.
    const QString text = ReadWorkerInfo(QStringLiteral("  ??BLS&128,0x7000,ATmega328P,16000000,2.1 \r\n"), TBootDialect(), info);
    EXPECT_EQ(text, QStringLiteral("??BLS&128,0x7000,ATmega328P,16000000,2.1"));
    EXPECT_EQ(info.PageSize, 128);
    EXPECT_EQ(info.BLSAddress, QStringLiteral("0x7000"));
    EXPECT_EQ(info.Microcontroller, QStringLiteral("ATmega328P"));
    EXPECT_EQ(info.F_CPU, QStringLiteral("16000000"));
    EXPECT_EQ(info.BLSVer, QStringLiteral("2.1"));
}

// Some bootloaders put each field on a line of its own; no field keeps a line end.
TEST(ReadWorkerInfo, FieldsOnLinesOfTheirOwn)
{
    // Each field ends with CR LF before its comma. None of the three readers keeps those line ends
    // in a value.
    const QString reply = QStringLiteral("&128,\r\n0x7000,\r\nATmega328P,\r\n16000000,\r\n2.1\r\n");
    TBLSINFO info;
    EXPECT_FALSE(ReadWorkerInfo(reply, TBootDialect(), info).isEmpty());
    EXPECT_EQ(info.PageSize, 128);
    EXPECT_EQ(info.BLSAddress, QStringLiteral("0x7000"));
    EXPECT_EQ(info.Microcontroller, QStringLiteral("ATmega328P"));
    EXPECT_EQ(info.BLSVer, QStringLiteral("2.1"));
    const TBLSINFO event = ReadEventInfo(reply, QStringLiteral("&"));
    EXPECT_EQ(event.PageSize, 128);
    EXPECT_EQ(event.F_CPU, QStringLiteral("16000000"));
    EXPECT_EQ(TargetNameOf(reply), QStringLiteral("ATmega328P"));
}

TEST(ReadWorkerInfo, ParenthesesAreIgnoredButKeptInTheText)
{
    TBLSINFO info;
    // Parentheses around each field are dropped from the values, while the returned text keeps
    // them.
    const QString text = ReadWorkerInfo(QStringLiteral("&(128),(0x7000),(ATmega328P),(16000000),(2.1)"), TBootDialect(), info);
    EXPECT_EQ(info.PageSize, 128);
    EXPECT_EQ(info.Microcontroller, QStringLiteral("ATmega328P"));
    EXPECT_EQ(text, QStringLiteral("&(128),(0x7000),(ATmega328P),(16000000),(2.1)"));
}

TEST(ReadWorkerInfo, NoUsablePageSizeGivesNoInformation)
{
    TBLSINFO info;
    // "abc" is no page size, so the result is empty and PageSize is -1. A blank reply leaves
    // PageSize at 0, which tells the two failures apart.
    EXPECT_TRUE(ReadWorkerInfo(QStringLiteral("&abc,0x7000,m8,8000000,1"), TBootDialect(), info).isEmpty());
    EXPECT_EQ(info.PageSize, -1);
    TBLSINFO none;
    EXPECT_TRUE(ReadWorkerInfo(QStringLiteral(" \r\n"), TBootDialect(), none).isEmpty());
    EXPECT_EQ(none.PageSize, 0);
}

TEST(ReadWorkerInfo, OwnDialectGivesPageAndAddressAndHidesForeignReplies)
{
    TBootDialect dialect;
    // The pieces after the first three give page size 64, address 0x1E00 and the text "XBL" a
    // reply must begin with. Spaces around pieces are ignored.
    dialect.SetHeader(QStringLiteral("I, #, ; ,64,0x1E00,XBL"));
    TBLSINFO info;
    // The header's page size and address replace the reply's 999 and 0x7000, while the
    // microcontroller still comes from the reply.
    EXPECT_EQ(ReadWorkerInfo(QStringLiteral("XBL#999,0x7000,STM8,16M,3"), dialect, info), QStringLiteral("XBL#999,0x7000,STM8,16M,3"));
    EXPECT_EQ(info.PageSize, 64);
    EXPECT_EQ(info.BLSAddress, QStringLiteral("0x1E00"));
    EXPECT_EQ(info.Microcontroller, QStringLiteral("STM8"));

    TBLSINFO foreign;
    // A reply that does not begin with "XBL" gives an empty text.
    EXPECT_TRUE(ReadWorkerInfo(QStringLiteral("OTHER#999,0x7000,STM8,16M,3"), dialect, foreign).isEmpty());
    EXPECT_EQ(foreign.PageSize, 64); // the dialect still gives a page size
}

TEST(BootDialect, HeaderPiecesAndDefaults)
{
    TBootDialect dialect;
    // Only three pieces are given, so hpage stays empty.
    dialect.SetHeader(QStringLiteral("I, #, ;"));
    EXPECT_TRUE(dialect.bOwnHeader);
    EXPECT_EQ(dialect.hinfo, QStringLiteral("I"));
    EXPECT_EQ(dialect.hstart, QStringLiteral("#"));
    EXPECT_EQ(dialect.hstop, QStringLiteral(";"));
    EXPECT_TRUE(dialect.hpage.isEmpty());
    // An empty header restores "i", "&" and "*" and clears bOwnHeader.
    dialect.SetHeader(QString());
    EXPECT_FALSE(dialect.bOwnHeader);
    EXPECT_EQ(dialect.hinfo, QStringLiteral("i"));
    EXPECT_EQ(dialect.hstart, QStringLiteral("&"));
    EXPECT_EQ(dialect.hstop, QStringLiteral("*"));
}

TEST(ReadEventInfo, KeepsParenthesesAndDefaultsThePageSize)
{
    const TBLSINFO info = ReadEventInfo(QStringLiteral("x&(128),0x7000,m328,16M,1.0"), QStringLiteral("&"));
    EXPECT_EQ(info.PageSize, 128); // "(128)" is no number
    EXPECT_EQ(info.BLSAddress, QStringLiteral("0x7000"));
    EXPECT_EQ(info.Microcontroller, QStringLiteral("m328"));
    EXPECT_EQ(ReadEventInfo(QStringLiteral("&256,a,b,c,d"), QStringLiteral("&")).PageSize, 256);
    // The last field is still read when the page size is in parentheses.
    EXPECT_EQ(ReadEventInfo(QStringLiteral("&(64),a,b,c,d"), QStringLiteral("&")).BLSVer, QStringLiteral("d"));
}

TEST(TargetNameOf, ThirdFieldAfterTheAmpersand)
{
    EXPECT_EQ(TargetNameOf(QStringLiteral("BL&128,0x7000,ATmega8,8M,1")), QStringLiteral("ATmega8"));
    // Without "&" there is no third field, so the name is empty.
    EXPECT_TRUE(TargetNameOf(QStringLiteral("no fields")).isEmpty());
}

TEST(ElapsedTimeText, MinutesSecondsMillisecondsOfTheHour)
{
    // 127045 ms is 2 min, 7 s and 45 ms.
    EXPECT_EQ(ElapsedTimeText(127045), QStringLiteral("02 m 07 s 045 ms"));
    EXPECT_EQ(ElapsedTimeText(0), QStringLiteral("00 m 00 s 000 ms"));
    // 3661001 ms shows as 01 m 01 s 001 ms: whole hours are dropped.
    EXPECT_EQ(ElapsedTimeText(3600000 + 61001), QStringLiteral("01 m 01 s 001 ms"));
}

TEST(ModuleList, MergeDropsFailedChecksAndSortsIgnoringCase)
{
    // Check results match module entries by index. "error" drops the third entry, and the others
    // are joined as address, result, name.
    const QStringList mods = {"192.168.1.9,Nine", "192.168.1.10,Ten", "192.168.1.11,Bad", "192.168.1.9,nine"};
    const QStringList results = {"8899,UDP,Server,115200,:Q1V2R3:,", "80,TCP,Client,9600,:E1S2P3:,", "error",
                                 "8899,UDP,Server,115200,:Q1V2R3:,"};
    // Compared as text ignoring case, the entry ending in 10 comes before those ending in 9. The
    // two entries that differ only in case keep their input order.
    EXPECT_EQ(MergeModuleList(mods, results),
              QStringList({"192.168.1.10,80,TCP,Client,9600,:E1S2P3:,Ten", "192.168.1.9,8899,UDP,Server,115200,:Q1V2R3:,Nine",
                           "192.168.1.9,8899,UDP,Server,115200,:Q1V2R3:,nine"}));
    EXPECT_TRUE(MergeModuleList(mods.mid(0, 1), {"error"}).isEmpty());
    EXPECT_TRUE(MergeModuleList(mods.mid(0, 1), {""}).isEmpty()); // a check that never ended
}

TEST(ModuleList, ControlCharactersMarkAModulesTextAsMalformed)
{
    // Line breaks, tab, escape and DEL all count as control characters.
    for (const char* text : {"Name\r\n10.9.9.9", "a\nb", "a\rb", "a\tb", "a\x1b[2Jb", "a\x7f"})
        EXPECT_TRUE(HasControlChars(QString::fromLatin1(text))) << text;
    EXPECT_TRUE(HasControlChars(QStringLiteral("a\u0085b")));  // next line
    EXPECT_TRUE(HasControlChars(QStringLiteral("a\u2028b")));  // line separator
    for (const char* text : {"", "8899,UDP,Server,115200,:E1S2P3:,", "HF LPB100 (v1.0)"})
        EXPECT_FALSE(HasControlChars(QString::fromLatin1(text))) << text;
    // Non-ASCII letters such as Ł and Ź are not control characters.
    EXPECT_FALSE(HasControlChars(QStringLiteral("Modu\u0142 \u0179")));
}

TEST(ModuleList, ParseFillsEntriesUntilAShortLine)
{
    const QString text = ModuleListText({"10.0.0.1,8899,UDP,Server,115200,:E1S2P3:,Esp", "10.0.0.2,1,2,3,4,:Q1V2R3:,At",
                                         "10.0.0.3,short", "10.0.0.4,1,2,3,4,5,Late"});
    // Four entries come back though only two parse: from the short third line on, the entries stay
    // empty.
    const QList<TWIFIitem> items = ParseModuleList(text, 4);
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items[0].IP, QStringLiteral("10.0.0.1"));
    EXPECT_EQ(items[0].Port, QStringLiteral("8899"));
    EXPECT_EQ(items[0].UDP_TCP, QStringLiteral("UDP"));
    EXPECT_EQ(items[0].cln_srv, QStringLiteral("Server"));
    EXPECT_EQ(items[0].Baudrate, QStringLiteral("115200"));
    EXPECT_EQ(items[0].Name, QStringLiteral("Esp"));
    EXPECT_TRUE(items[0].isESP);
    EXPECT_FALSE(items[1].isESP);
    EXPECT_TRUE(items[2].IP.isEmpty());
    EXPECT_TRUE(items[3].IP.isEmpty());
    EXPECT_TRUE(ParseModuleList(QString(), 0).isEmpty());
}

TEST(RemoveWhiteSpace, EveryKindOfSpace)
{
    // Tab, line ends, vertical tab, form feed, next line, no-break space, em space and the Unicode
    // line and paragraph separators are all removed.
    const QString spaced = QStringLiteral("\t+o\nk\v\f\r ") + QChar(0x85) + QChar(0xA0) + QChar(0x2003) + QChar(0x2028)
        + QChar(0x2029) + QStringLiteral("=1");
    EXPECT_EQ(RemoveWhiteSpace(spaced), QStringLiteral("+ok=1"));
}

} // namespace
