/*
 * Checks that text converts to the single-byte system code page, both directly and through the
 * UTF-8 route, with one question mark for each character the page cannot hold. It also checks that
 * the wire texts in kWireTexts encode and decode as their table states for either link encoding,
 * and that every byte the code page maps comes back unchanged.
 */
#include "Codepage.h"
#include "WireTexts.h"

#include <gtest/gtest.h>

namespace {

struct EncodeCase {
    const char* name;
    QString text;
    QByteArray bytes;
};

// Lets gtest show a failing case by its name instead of by its raw bytes.
void PrintTo(const EncodeCase& c, std::ostream* os)
{
    *os << c.name;
}

class CodepageEncodeTest : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(CodepageEncodeTest, CharactersOutsideTheCodePageBecomeQuestionMarks)
{
    EXPECT_EQ(ToSystemCodePage(GetParam().text), GetParam().bytes);
    // Both routes must give the same bytes, so the UTF-8 route must also count a character beyond
    // 16 bits as a single mark rather than one mark per half.
    EXPECT_EQ(Utf8ToCp1250(GetParam().text.toUtf8()), GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, CodepageEncodeTest,
    ::testing::Values(EncodeCase{"ascii", QStringLiteral("AT+CWMODE?\r\n"), "AT+CWMODE?\r\n"},
                      EncodeCase{"polish and euro", QStringLiteral(u"żółw €"), "\xBF\xF3\xB3w \x80"},
                      EncodeCase{"missing letters", QStringLiteral(u"aé漢ñńb"), "a\xE9??\xF1"
                                                                                   "b"},
                      EncodeCase{"one mark per character beyond 16 bits", QStringLiteral(u"x😀y"), "x?y"},
                      EncodeCase{"lone surrogate", QString(QChar(0xD800)) + QLatin1Char('z'), "?z"},
                      EncodeCase{"control bytes stay", QString(QChar(0x1A)) + QChar(0), QByteArray("\x1A\x00", 2)}),
    [](const auto& info) {
        // Test names accept only letters, digits and underscores, so every other character becomes
        // an underscore; "polish and euro" becomes "polish_and_euro".
        std::string id;
        for (const char c : std::string(info.param.name))
            id += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return id;
    });

class WireTextTest : public ::testing::TestWithParam<WireText> {};

TEST_P(WireTextTest, BytesFollowTheLinksEncoding)
{
    EXPECT_EQ(TextToWire(GetParam().Text, GetParam().Utf8), GetParam().Wire);
    // Read is compared apart from Text, so a case can state what reading gives back when it
    // differs from what was written.
    EXPECT_EQ(TextFromWire(GetParam().Wire, GetParam().Utf8), GetParam().Read);
}

INSTANTIATE_TEST_SUITE_P(Texts, WireTextTest, ::testing::ValuesIn(kWireTexts),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(Codepage, EveryByteSurvivesTheRoundTrip)
{
    for (int b = 0; b < 256; ++b) {
        const QByteArray byte(1, char(b));
        const QString text = FromSystemCodePage(byte);
        // FromSystemCodePage yields the replacement character for a byte the page does not map,
        // and such a byte has no round trip to check.
        if (text == QString(QChar::ReplacementCharacter))
            continue; // a position the code page leaves empty
        EXPECT_EQ(ToSystemCodePage(text), byte) << b;
    }
}

} // namespace
