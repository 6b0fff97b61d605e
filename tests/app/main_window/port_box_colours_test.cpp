// The port boxes of the "TCP / UDP" page as drawn: the protocol a user picks disables one of
// them, which keeps the page's background but must draw its text in the desktop's disabled
// colour, so it does not look editable; the enabled one draws readable dark text. Run here
// and again on a desktop with a window manager.
#include "DesktopRun.h"
#include "TypeKeys.h"
#include "dark_palette_fixture.h"
#include "drawn_look_fixture.h"
#include "form1_fixture.h"

#include <QComboBox>
#include <QLineEdit>
#include <QtMath>
#include <QStyle>
#include <QStyleOptionFrame>

namespace {

// A box's look inside its frame.
TDrawnLook LookOf(QLineEdit* box)
{
    QStyleOptionFrame option;
    option.initFrom(box);
    const qreal ratio = box->devicePixelRatioF();
    return DrawnLookOf(box, qCeil((box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, box) + 1) * ratio));
}

struct TPortBoxCase {
    const char* Name;
    const char* Protocol; // typed into the protocol box, which starts at the other one
    QLineEdit* TForm1::*Enabled;
    QColor EnabledBackground;
    QLineEdit* TForm1::*Disabled;
    QColor DisabledBackground;
    bool DarkDesktop; // the desktop turns dark after the choice
};

void PrintTo(const TPortBoxCase& c, std::ostream* os)
{
    *os << c.Name;
}

const QColor ServerPortColor(232, 243, 255);
const QColor LocalPortColor(255, 235, 225);

const TPortBoxCase PortBoxCases[] = {
    {"TCP", "TCP", &TForm1::edServerPort, ServerPortColor, &TForm1::edLocalPort, Qt::white, false},
    {"UDP", "UDP", &TForm1::edLocalPort, LocalPortColor, &TForm1::edServerPort, Qt::white, false},
    {"TCP_dark", "TCP", &TForm1::edServerPort, ServerPortColor, &TForm1::edLocalPort, Qt::white, true},
    {"UDP_dark", "UDP", &TForm1::edLocalPort, LocalPortColor, &TForm1::edServerPort, Qt::white, true},
};

class PortBoxColours : public Form1Fixture, public ::testing::WithParamInterface<TPortBoxCase> {
protected:
    void SetUp() override
    {
        Form1Fixture::SetUp();
        FDesktop = QApplication::palette();
    }

    void TearDown() override
    {
        Form1Fixture::TearDown();
        QApplication::setPalette(FDesktop);
    }

    // Shows the page as a user reaches it, with Alt and its tab's mnemonic, and picks the
    // protocol by typing its name into the focused protocol box.
    void PickProtocol(const QString& protocol)
    {
        WriteSetting(QStringLiteral("cip_tcp_udp"), protocol == QLatin1String("TCP") ? 1 : 0);
        ShowForm1();
        ASSERT_NE(Form1->cbTcpUdp->currentText(), protocol);
        if (RunsOnItsDesktop()) {
            TDesktopView desktop(qEnvironmentVariable("DISPLAY"));
            ASSERT_TRUE(StartIsOverOn(desktop));
            ASSERT_TRUE(PressKeyWithTheKeyboard(desktop, Form1, Qt::Key_D, Qt::AltModifier));
        } else {
            Form1->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(Form1));
            PressKey(Form1, Qt::Key_D, Qt::AltModifier);
        }
        ASSERT_TRUE(WaitUntil([] { return Form1->cbTcpUdp->isVisible(); }));
        TypeText(Form1->cbTcpUdp, protocol);
        ASSERT_EQ(Form1->cbTcpUdp->currentText(), protocol);
    }

    QPalette FDesktop;
};

TEST_P(PortBoxColours, DisabledBoxDrawsItsTextInTheDesktopsDisabledColour)
{
    const TPortBoxCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(PickProtocol(QLatin1String(c.Protocol)));
    QLineEdit* enabled = Form1->*c.Enabled;
    QLineEdit* disabled = Form1->*c.Disabled;
    if (c.DarkDesktop) {
        const QPalette dark = DarkPalette();
        QApplication::setPalette(dark);
        // The change reaches the windows as an event.
        const QWidget* page = disabled->parentWidget();
        ASSERT_TRUE(WaitUntil([&] { return page->palette().color(QPalette::Window) == dark.color(QPalette::Window); }));
    }
    ASSERT_TRUE(enabled->isEnabled());
    ASSERT_FALSE(disabled->isEnabled());

    // Light boxes take dark text in every theme; disabled, the desktop's own grey.
    const QColor enabledText(Qt::black);
    const QColor disabledText = QApplication::palette(disabled).color(QPalette::Disabled, QPalette::Text);
    ASSERT_GT(ColourDistance(enabledText, disabledText), 150) << "the desktop's disabled text looks enabled";

    const TDrawnLook on = LookOf(enabled);
    EXPECT_EQ(on.Background, c.EnabledBackground);
    EXPECT_LE(ColourDistance(on.Ink, enabledText), SameInk) << "enabled text drawn in " << on.Ink.name().toStdString();

    const TDrawnLook off = LookOf(disabled);
    EXPECT_EQ(off.Background, c.DisabledBackground);
    EXPECT_LE(ColourDistance(off.Ink, disabledText), SameInk)
        << "disabled text drawn in " << off.Ink.name().toStdString() << ", the desktop's disabled text is "
        << disabledText.name().toStdString();

    if (!RunsOnItsDesktop())
        RunOnItsDesktop();
}

INSTANTIATE_TEST_SUITE_P(Protocols, PortBoxColours, ::testing::ValuesIn(PortBoxCases),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
