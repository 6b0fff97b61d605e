/*
 * Checks the AtText helpers against fixed inputs: escaping of control characters, escaping of AT
 * parameters, trimming, signal bands and encryption names.
 */
#include "AtText.h"

#include <gtest/gtest.h>

TEST(EscapeNonPrintable, EscapeCharacterBecomesItsNumberAndTabCrLfPass)
{
    const QString in = QStringLiteral("\x1b[0;31mred\tx\r\n");
    EXPECT_EQ(EscapeNonPrintable(in, {9, 10, 13}), QStringLiteral("(27)[0;31mred\tx\r\n"));
}

// Characters below 32 that are not in the extra list become their decimal number in brackets,
// while 127 and everything above pass unchanged. With an empty list even tab, CR and LF are
// escaped.
TEST(EscapeNonPrintable, ControlCharactersOutsideExtraAndEverythingAbove)
{
    const QString in = QString::fromLatin1("\x00\x01\x08\x0b\x0c\x0e\x1f \x7f", 9) + QStringLiteral(u"ą↔");
    EXPECT_EQ(EscapeNonPrintable(in, {9, 10, 13}), QStringLiteral(u"(0)(1)(8)(11)(12)(14)(31) \x7fą↔"));
    EXPECT_EQ(EscapeNonPrintable(QStringLiteral("\t\r\n"), {}), QStringLiteral("(9)(13)(10)"));
}

TEST(EscapeAtParam, BackslashBeforeQuoteCommaAndBackslash)
{
    EXPECT_EQ(EscapeAtParam(QStringLiteral("plain net")), QStringLiteral("plain net"));
    EXPECT_EQ(EscapeAtParam(QStringLiteral("a\"b,c\\d")), QStringLiteral("a\\\"b\\,c\\\\d"));
    EXPECT_EQ(EscapeAtParam(QString()), QString());
}

// Only characters up to the space are cut, so DEL and the no-break space at the ends stay, and
// inner tabs survive.
TEST(TrimControlText, CutsSpacesAndControlCharactersAtBothEndsOnly)
{
    EXPECT_EQ(TrimControlText(QStringLiteral("\t\r\n a\tb \x1b\x01")), QStringLiteral("a\tb"));
    EXPECT_EQ(TrimControlText(QStringLiteral("\x7f!\xa0")), QStringLiteral("\x7f!\xa0"));
    EXPECT_EQ(TrimControlText(QStringLiteral(" \r\n\t")), QString());
}

// Levels 0–19 give 0 and 20–59 give 5. Above that, each band of ten counts down, reaching 1 from
// 90 up.
TEST(SignalPictureIndex, Bands)
{
    const std::pair<int, int> cases[] = {{0, 0},  {1, 0},  {19, 0}, {20, 5}, {59, 5}, {60, 4},
                                         {69, 4}, {70, 3}, {79, 3}, {80, 2}, {89, 2}, {90, 1}, {100, 1}};
    for (const auto& [level, picture] : cases)
        EXPECT_EQ(SignalPictureIndex(level), picture) << level;
}

// A number with no name comes back as its decimal text, negatives included.
TEST(EncryptionName, KnownNumbersAndOutOfRange)
{
    EXPECT_EQ(EncryptionName(0), QStringLiteral("OPEN"));
    EXPECT_EQ(EncryptionName(3), QStringLiteral("WPA2_PSK"));
    EXPECT_EQ(EncryptionName(5), QStringLiteral("WPA2_Enterprise"));
    EXPECT_EQ(EncryptionName(6), QStringLiteral("6"));
    EXPECT_EQ(EncryptionName(-1), QStringLiteral("-1"));
}
