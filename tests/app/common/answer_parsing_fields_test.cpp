/*
 * Checks the text helpers that read the module's answer lines. ParseAnswerFields picks an answer
 * kind from the exact, case-sensitive prefix at the very start and cuts that kind's fields.
 * ParseNetworkRow reads one network-list row into an encryption number, SSID, signal picture and
 * channel. WithoutSendPrompt strips the send prompt from the front of a received block. Each
 * parameterized case feeds one raw line and compares every output, so any change to how quotes,
 * commas or missing fields are read shows up as a named case.
 */
#include "AtText.h"

#include <gtest/gtest.h>

// One input line with the kind and the exact field list expected. An empty list means no field was
// taken, which differs from a single empty field.
struct AnswerCase {
    const char* text;
    TAnswerKind kind;
    QStringList fields;
};

class AnswerFieldsTest : public ::testing::TestWithParam<AnswerCase> {};

// Kind and fields are both compared for every case, so a line of kind None must also give an empty
// field list.
TEST_P(AnswerFieldsTest, PrefixDecidesAndFieldsAreCut)
{
    const auto& c = GetParam();
    const TModuleAnswer answer = ParseAnswerFields(QString::fromUtf8(c.text));
    EXPECT_EQ(answer.Kind, c.kind);
    EXPECT_EQ(answer.Fields, c.fields);
}

using K = TAnswerKind;

// Kinds with a fixed field count pad missing fields with empty texts: CWDHCPS_DEF to three and
// CWSAP to six, so "OnlyName" gives the name and five blanks. The _DEF and _CUR forms map to the
// plain prefix's kind. A CWSAP SSID ends at its first quote-comma pair, while a CWJAP SSID ends at
// its last "," pair ("a","b","c" gives a","b). CWJAP gives an SSID only when its value starts with
// a quote. A leading space, a lower-case prefix or a short MAC gives None.
INSTANTIATE_TEST_SUITE_P(
    Prefixes, AnswerFieldsTest,
    ::testing::Values(
        AnswerCase{"+CWMODE:2", K::CwMode, {"2"}},
        AnswerCase{"+CWMODE: abc ", K::CwMode, {"abc"}},
        AnswerCase{"+CWJAP:\"Home Net\",\"aa:bb\",6,-60", K::CwJap, {"Home Net"}},
        AnswerCase{"+CWJAP:\"unbalanced", K::CwJap, {"unbalanced"}},
        AnswerCase{"+CWDHCPS_DEF:120,\"192.168.4.2\",\"192.168.4.9\"", K::CwDhcpsDef,
                   {"120", "192.168.4.2", "192.168.4.9"}},
        AnswerCase{"+CWDHCPS_DEF:7", K::CwDhcpsDef, {"7", "", ""}},
        AnswerCase{"+CWSAP:\"MyAP\",\"secret\",6,3,4,0", K::CwSap, {"MyAP", "secret", "6", "3", "4", "0"}},
        AnswerCase{"+CWSAP:\"OnlyName\"", K::CwSap, {"OnlyName", "", "", "", "", ""}},
        // Texts as the firmware prints them: raw, commas, quotes and backslashes inside kept.
        AnswerCase{R"(+CWSAP_DEF:"Lab, "Q" AP","pa,ss"w\d1",6,4,2,0)", K::CwSap,
                   {R"(Lab, "Q" AP)", R"(pa,ss"w\d1)", "6", "4", "2", "0"}},
        AnswerCase{R"(+CWSAP_CUR:" sp ",""",1,0,4,0)", K::CwSap, {" sp ", "\"", "1", "0", "4", "0"}},
        AnswerCase{R"(+CWSAP:"Open AP","",1,0,4,0)", K::CwSap, {"Open AP", "", "1", "0", "4", "0"}},
        AnswerCase{R"(+CWSAP:"x\","y\\", 11 ,3,4,1)", K::CwSap, {"x\\", "y\\\\", "11", "3", "4", "1"}},
        AnswerCase{R"(+CWSAP:"a"",","b",6,3)", K::CwSap, {"a\"", ",\"b", "6", "3", "", ""}},
        // More than one "," between the texts: the first one ends the SSID.
        AnswerCase{R"(+CWSAP:"a","b","c",6,3,4,0)", K::CwSap, {"a", R"(b","c)", "6", "3", "4", "0"}},
        AnswerCase{R"(+CWJAP:"Say "Hi", Bob","aa:bb:cc:dd:ee:ff",6,-60)", K::CwJap, {R"(Say "Hi", Bob)"}},
        AnswerCase{R"(+CWJAP:"a","b","c")", K::CwJap, {R"(a","b)"}},
        AnswerCase{R"(+CWJAP:"\,"","aa:bb:cc:dd:ee:ff",11,-70)", K::CwJap, {R"(\,")"}},
        AnswerCase{R"(+CWJAP:"old")", K::CwJap, {"old"}},
        // A failed join names its reason, no network: no SSID to take.
        AnswerCase{"+CWJAP:1", K::CwJap, {}}, AnswerCase{"+CWJAP:3", K::CwJap, {}},
        AnswerCase{"+CWJAP:Home,aa:bb", K::CwJap, {}}, AnswerCase{"+CWJAP:", K::CwJap, {}},
        AnswerCase{"+CWDHCP:3", K::CwDhcp, {"3"}},
        AnswerCase{"+CWDHCP_DEF:1", K::CwDhcp, {"1"}},
        AnswerCase{"+CIPSTA:ip:\"192.168.0.5\"", K::CipStaIp, {"192.168.0.5"}},
        AnswerCase{"+CIPSTA:gateway:\"192.168.0.1\"", K::CipStaGateway, {"192.168.0.1"}},
        AnswerCase{"+CIPSTA:netmask:\"255.255.255.0\"", K::CipStaNetmask, {"255.255.255.0"}},
        AnswerCase{"+CIPSTA:ip:192.168.0.5", K::CipStaIp, {""}},
        AnswerCase{"+CIPAP:ip:\"192.168.4.1\"", K::CipApIp, {"192.168.4.1"}},
        AnswerCase{"+CIPAP:gateway:\"192.168.4.1\"", K::CipApGateway, {"192.168.4.1"}},
        AnswerCase{"+CIPAP:netmask:\"255.255.255.0\"", K::CipApNetmask, {"255.255.255.0"}},
        AnswerCase{"+CIFSR:APMAC,\"1a:fe:34:00:00:01\"", K::CifsrApMac, {"1a:fe:34:00:00:01"}},
        AnswerCase{"+CIFSR:STAMAC,\"18:fe:34:00:00:02\"", K::CifsrStaMac, {"18:fe:34:00:00:02"}},
        AnswerCase{"+CWLIF:192.168.4.2,5c:cf:7f:00:00:03", K::CwLif, {"192.168.4.2", "5c:cf:7f:00:00:03"}},
        AnswerCase{"192.168.4.2,5c:cf:7f:00:00:0A", K::CwLif, {"192.168.4.2", "5c:cf:7f:00:00:0A"}},
        AnswerCase{"192.168.4.2,5c:cf:7f", K::None, {}}, AnswerCase{" 192.168.4.2,5c:cf:7f:00:00:0a", K::None, {}},
        AnswerCase{"+cwmode:2", K::None, {}}, AnswerCase{" +CWMODE:2", K::None, {}}, AnswerCase{"OK", K::None, {}},
        AnswerCase{"", K::None, {}}));

// The expected values for one list row: picture is the signal-picture index, and channel is
// compared as text.
struct RowCase {
    const char* line;
    int ecn;
    const char* ssid;
    int picture;
    const char* channel;
};

class NetworkRowTest : public ::testing::TestWithParam<RowCase> {};

TEST_P(NetworkRowTest, TextsWholeNumbersFromTheEnd)
{
    const RowCase& c = GetParam();
    const TNetworkRow row = ParseNetworkRow(QString::fromUtf8(c.line));
    EXPECT_EQ(row.Ecn, c.ecn);
    EXPECT_EQ(row.Ssid, QString::fromUtf8(c.ssid));
    EXPECT_EQ(row.Picture, c.picture);
    EXPECT_EQ(row.Channel, QString::fromUtf8(c.channel));
}

// The signal maps to the picture in bands: -67 gives 4, -95 gives 1, -45 gives 5 and -10 gives 0.
// A signal that is not a number, or lies at or beyond the ends of int, gives 1. An ecn that is not
// a number gives 0. A row cut after the ecn keeps that ecn with an empty SSID and channel. In
// (4,"x",-1,2",-95,1) the SSID keeps x",-1,2 and -95 is read as the signal.
INSTANTIATE_TEST_SUITE_P(
    Rows, NetworkRowTest,
    ::testing::Values(RowCase{R"(+CWLAP:(3,"HomeNet",-67,11))", 3, "HomeNet", 4, "11"},
                      RowCase{R"(+CWLAP:(3,"Say "Hi", Bob",-67,"aa:bb:cc:dd:ee:ff",6,-12,0,4,4,7,0))", 3,
                              R"(Say "Hi", Bob)", 4, "6"},
                      RowCase{R"(+CWLAP:(4,"a\b,"c"",-71,11))", 4, R"(a\b,"c")", 3, "11"},
                      RowCase{R"(+CWLAP:(4,"x",-1,2",-95,1))", 4, R"(x",-1,2)", 1, "1"},
                      RowCase{R"(+CWLAP:(0," spaced ",-88,3))", 0, " spaced ", 2, "3"},
                      RowCase{R"(+CWLAP:(3,"aa:bb:cc:dd:ee:ff",-45,6))", 3, "aa:bb:cc:dd:ee:ff", 5, "6"},
                      RowCase{R"(+CWLAP:(z,"x",-10, 6 ))", 0, "x", 0, "6"},
                      RowCase{R"(+CWLAP:(3,"cut",-50,6)", 3, "cut", 5, "6"},
                      RowCase{"+CWLAP:(3,bare,-67,11)", 3, "bare", 4, "11"},
                      // Signal bands, a signal or ecn that is no number, rows cut short.
                      RowCase{R"(+CWLAP:(0,"Cafe",-95,1))", 0, "Cafe", 1, "1"},
                      RowCase{R"(+CWLAP:(4,"Near",-45,6))", 4, "Near", 5, "6"},
                      RowCase{R"(+CWLAP:(2,"Close",-10,3))", 2, "Close", 0, "3"},
                      RowCase{R"(+CWLAP:(1,"Odd",strong,13))", 1, "Odd", 1, "13"},
                      RowCase{R"(+CWLAP:(3,"With, comma",-80,2))", 3, "With, comma", 2, "2"},
                      RowCase{R"(+CWLAP:(x,"NoEcn",-70,4))", 0, "NoEcn", 3, "4"},
                      RowCase{"+CWLAP:(5", 5, "", 1, ""},
                      RowCase{"+CWLAP:(", 0, "", 1, ""},
                      // Numbers at and beyond the ends of int.
                      RowCase{R"(+CWLAP:(3,"x",-2147483648,6))", 3, "x", 1, "6"},
                      RowCase{R"(+CWLAP:(3,"x",2147483647,6))", 3, "x", 1, "6"},
                      RowCase{R"(+CWLAP:(3,"x",-2147483649,6))", 3, "x", 1, "6"},
                      RowCase{R"(+CWLAP:(-2147483648,"x",abc,6))", -2147483647 - 1, "x", 1, "6"}));

// Only a ">" at the very first byte is removed, together with one space right after it. A ">"
// after other text or after a leading space stays, and a lone ">" leaves an empty block.
TEST(SendPrompt, IsTakenFromTheFrontOfABlock)
{
    const std::pair<QByteArray, QByteArray> cases[] = {{"> +TRANSPARENT MODE: OFF\r\n", "+TRANSPARENT MODE: OFF\r\n"},
                                                       {">+CWMODE:1\r\n", "+CWMODE:1\r\n"},
                                                       {"> \r\n", "\r\n"},
                                                       {">", ""},
                                                       {"OK\r\n", "OK\r\n"},
                                                       {" > OK\r\n", " > OK\r\n"},
                                                       {"OK >\r\n", "OK >\r\n"}};
    for (const auto& [block, rest] : cases)
        EXPECT_EQ(WithoutSendPrompt(block), rest) << block.toStdString();
}

// A 5000-character SSID must come back whole, so no length cap may be put on a field.
TEST(AnswerFields, OverLongLineIsCutWithoutLoss)
{
    const QString ssid(5000, QLatin1Char('x'));
    const TModuleAnswer answer = ParseAnswerFields(QStringLiteral("+CWJAP:\"") + ssid + QStringLiteral("\",1"));
    EXPECT_EQ(answer.Fields, QStringList{ssid});
}
