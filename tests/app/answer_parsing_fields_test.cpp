/*
 * Runs ParseAnswerFields over a table of module answer lines and checks two things for each line:
 * which answer kind its prefix selects, and which fields are cut from it. The parameterised test
 * feeds every table row through the parser and compares both the kind and the whole field list. A
 * separate test sends one very long quoted name through to make sure it comes back whole.
 */
#include "AtText.h"

#include <gtest/gtest.h>

// One table row: the raw line as UTF-8, the kind its prefix should give, and the exact fields
// expected, in order.
struct AnswerCase {
    const char* text;
    TAnswerKind kind;
    QStringList fields;
};

class AnswerFieldsTest : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(AnswerFieldsTest, PrefixDecidesAndFieldsAreCut)
{
    const auto& c = GetParam();
    const TModuleAnswer answer = ParseAnswerFields(QString::fromUtf8(c.text));
    EXPECT_EQ(answer.Kind, c.kind);
    EXPECT_EQ(answer.Fields, c.fields);
}

using K = TAnswerKind;

// Points to note in the table: a short CWDHCPS_DEF or CWSAP answer is padded with empty fields up
// to its full count (1 value becomes 3 or 6 fields). An unquoted CIPSTA address yields one empty
// field. A bare "ip,mac" line counts as CWLIF only when the MAC is whole and nothing comes before
// the address. Lower case or a leading space gives None. +CWDHCP_DEF maps to the same kind as
// +CWDHCP.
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

// A 5000-character name must come back as the single field with no character lost, and, as in the
// short CWJAP case, the values after it are not kept.
TEST(AnswerFields, OverLongLineIsCutWithoutLoss)
{
    const QString ssid(5000, QLatin1Char('x'));
    const TModuleAnswer answer = ParseAnswerFields(QStringLiteral("+CWJAP:\"") + ssid + QStringLiteral("\",1"));
    EXPECT_EQ(answer.Fields, QStringList{ssid});
}
