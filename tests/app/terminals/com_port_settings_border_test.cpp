// The COM settings dialog's border: a fixed size and, of the title bar's buttons, only the
// system menu with its close button, as the window system is asked for them.
#include "form1_fixture.h"

#include <QPushButton>
#include <QTest>
#include <QWindow>

namespace {

using ComPortSettingsBorder = Form1Fixture;

TEST_F(ComPortSettingsBorder, OnlyTheSystemMenuAndCloseButtonOnAFixedSize)
{
    ShowForm1();
    QTest::mouseClick(RS232Window->btnUartSettings, Qt::LeftButton);
    ASSERT_TRUE(frmComPortSettings->isVisible());
    ASSERT_NE(frmComPortSettings->windowHandle(), nullptr);
    for (const Qt::WindowFlags flags : {frmComPortSettings->windowFlags(), frmComPortSettings->windowHandle()->flags()}) {
        EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Dialog);
        for (const Qt::WindowType kept : {Qt::WindowTitleHint, Qt::WindowSystemMenuHint, Qt::WindowCloseButtonHint})
            EXPECT_TRUE(flags.testFlag(kept)) << std::hex << int(kept);
        for (const Qt::WindowType left : {Qt::WindowMinimizeButtonHint, Qt::WindowMaximizeButtonHint,
                                          Qt::WindowFullscreenButtonHint, Qt::WindowContextHelpButtonHint})
            EXPECT_FALSE(flags.testFlag(left)) << std::hex << int(left);
    }
    // Nothing to maximise to: the window manager offers no size but this one.
    EXPECT_EQ(frmComPortSettings->minimumSize(), frmComPortSettings->maximumSize());
    frmComPortSettings->Close();
}

} // namespace
