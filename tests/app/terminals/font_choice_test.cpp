// The layouts name Windows fonts ("Courier New", "Consolas", "Arial"...). Those the system
// has are kept; for the others the views use the system's fixed-width font, and the font
// boxes list only families that exist.
#include "form1_fixture.h"

#include "XwTools.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QFontMetrics>

namespace {

using FontChoice = Form1Fixture;

// Matching ignores case, so a box entry that differs from a system family only in its capitals
// still counts as present.
bool Exists(const QString& family)
{
    return QFontDatabase::families().contains(family, Qt::CaseInsensitive);
}

TEST_F(FontChoice, MissingFamiliesBecomeTheFixedWidthOne)
{
    // The first family the system lists stands for one that surely exists. A missing name must
    // instead come back as a family the system has.
    const QString present = QFontDatabase::families().constFirst();
    const QString fixed = FontFamilyOrFixed(QStringLiteral("Orvik No Such Font"));
    EXPECT_TRUE(Exists(fixed)) << fixed.toStdString();
    const QFontMetrics metrics{QFont(fixed)};
    // In a proportional font a narrow "i" and a wide "W" differ in advance. Equal advances show
    // that the fallback family is fixed-width.
    EXPECT_EQ(metrics.horizontalAdvance(u'i'), metrics.horizontalAdvance(u'W')) << fixed.toStdString() << " is fixed-width";
    EXPECT_EQ(FontFamilyOrFixed(present), present);

    const QStringList offered = FontFamiliesOrFixed({present, QStringLiteral("Orvik Missing A"), QStringLiteral("Orvik Missing B")});
    // Both missing names map to the same fixed family, which appears once after the present one.
    // If the first listed family is itself the fixed one, the list holds that single name.
    EXPECT_EQ(offered, present == fixed ? QStringList{present} : QStringList({present, fixed})) << "the fixed one once";
}

TEST_F(FontChoice, ViewsAndBoxesUseFamiliesThatExist)
{
    ShowForm1();
    for (const QComboBox* box : {SerialTerminalFrame->cbFontName, UdpTerminalFrame->cbFontName}) {
        ASSERT_GT(box->count(), 0);
        for (int i = 0; i < box->count(); ++i)
            EXPECT_TRUE(Exists(box->itemText(i))) << box->itemText(i).toStdString();
    }
    // These fonts are read after the windows are shown, so they are the fonts the layouts actually
    // ended with after any fallback.
    const std::vector<std::pair<const char*, QFont>> views = {
        {"serial view", SerialTerminalFrame->Memo1->font()},   {"serial command box", SerialTerminalFrame->cbATcmd->font()},
        {"UDP view", UdpTerminalFrame->Memo1->font()},         {"script editor", frmATcommandsScript->Memo1->font()},
        {"custom button editor", frmEditCustomButtons->Memo1->font()},
    };
    for (const auto& [what, font] : views)
        EXPECT_TRUE(Exists(font.family())) << what << ": " << font.family().toStdString();
}

} // namespace
