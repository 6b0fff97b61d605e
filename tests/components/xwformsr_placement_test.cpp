/*
 * Checks how a layout-made TXwFormSR places its window on show and saves its placement on
 * destruction or SavePos. Covered are centring on first start, fitting the work area, restoring
 * stored text values and the maximised state, position-only restoring, and which key a placement
 * goes to. The file also checks the INI-file alternative to the registry-style store.
 * StorePlacement seeds all five values as text, under the same names the store writes.
 */
#include "xwformsr_fixture.h"

#include "TestWait.h"

#include <QSettings>
#include <QTemporaryDir>

namespace {

using TXwFormSRPlacement = XwFormSRTest;

// Writes the values as strings because the store keeps placement as text; the tests read them back
// the same way.
void StorePlacement(const QString& window, int maximized, int width, int height, int top, int left)
{
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(TRegistry::ApplicationKey() + u'\\' + window, true));
    for (const auto& [name, value] : {std::pair{"maximized", maximized}, {"Width", width}, {"Height", height}, {"Top", top}, {"Left", left}})
        ASSERT_TRUE(reg.WriteString(QLatin1String(name), QString::number(value)));
}

// The halvings truncate toward zero: -101 / 2 would be -50, not -51, but a window larger
// than the screen is made to fit it instead.
TEST_F(TXwFormSRPlacement, FirstStartCentresTheLayoutSize)
{
    const QSize screen = Screen();
    // Another TTempConfigHome, so nothing is stored for Form1 and this counts as a first start.
    TTempConfigHome firstStart;
    // The layout is 301x199 smaller than the screen, so centring puts the left edge at 301/2 = 150
    // and the top at 199/2 = 99, truncated.
    TStoreForm form(QStringLiteral("Form1"), {screen.width() - 301, screen.height() - 199});
    form.show();
    EXPECT_EQ(form.size(), QSize(screen.width() - 301, screen.height() - 199));
    EXPECT_EQ(form.geometry().topLeft(), QPoint(150, 99));
}

// Saved on a larger screen, or laid out at a large scale: the window is made to fit the work
// area, its minimum size too, and is pulled fully onto it, wherever it was.
TEST_F(TXwFormSRPlacement, WindowsFitTheScreen)
{
    struct TCase {
        const char* What;
        QRect Saved;   // left, top, width, height; an empty one: nothing saved
        QSize Layout;
        QSize Minimum;
    };
    // availableGeometry is the work area, not the full screen, and every case must end inside it.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const std::vector<TCase> cases = {
        {"larger layout, first start", {}, area.size() + QSize(201, 101), {}},
        {"larger minimum", {}, {300, 200}, area.size() + QSize(50, 50)},
        {"saved larger and off to the left", {-3000, 20, area.width() + 400, area.height() + 300}, {300, 200}, {}},
        {"saved beyond the right and bottom", {area.right() - 50, area.bottom() - 30, 300, 200}, {300, 200}, {}},
        {"saved on a screen no longer there", {area.right() + 2000, area.top() + 10, 300, 200}, {300, 200}, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        TTempConfigHome home;
        if (!c.Saved.isEmpty())
            StorePlacement(QStringLiteral("Form1"), 0, c.Saved.width(), c.Saved.height(), c.Saved.top(), c.Saved.left());
        TStoreForm form(QStringLiteral("Form1"), c.Layout);
        if (!c.Minimum.isEmpty())
            form.setMinimumSize(c.Minimum);
        form.show();
        const QRect outer = form.frameGeometry();
        // frameGeometry includes the decorations, so the whole outer frame must lie inside the
        // work area.
        EXPECT_TRUE(area.contains(outer)) << outer.x() << "," << outer.y() << " " << outer.width() << "x" << outer.height();
        EXPECT_LE(form.minimumHeight(), form.height());
        EXPECT_LE(form.minimumWidth(), form.width());
        // Only cases whose saved width fits keep their saved size; in the list these are the two
        // saved 300x200 cases.
        if (!c.Saved.isEmpty() && c.Saved.width() <= area.width()) {
            EXPECT_EQ(form.size(), c.Saved.size()) << "a size that fits stays";
        }
    }
}

TEST_F(TXwFormSRPlacement, DestroyingAShownWindowSavesItsPlacementAsText)
{
    {
        TStoreForm form;
        form.show();
        // Moved after show, so the save on destruction records this geometry rather than the
        // restored one.
        form.setGeometry(12, 34, 320, 240); // a place is kept as the client area's
    }
    EXPECT_EQ(StoredText(QStringLiteral("Form1"), QStringLiteral("maximized")), QStringLiteral("0"));
    EXPECT_EQ(StoredText(QStringLiteral("Form1"), QStringLiteral("Width")), QStringLiteral("320"));
    EXPECT_EQ(StoredText(QStringLiteral("Form1"), QStringLiteral("Height")), QStringLiteral("240"));
    EXPECT_EQ(StoredText(QStringLiteral("Form1"), QStringLiteral("Top")), QStringLiteral("34"));
    EXPECT_EQ(StoredText(QStringLiteral("Form1"), QStringLiteral("Left")), QStringLiteral("12"));

    // A new window with the same name restores exactly that geometry when shown.
    TStoreForm again;
    again.show();
    EXPECT_EQ(again.geometry().size(), QSize(320, 240));
    EXPECT_EQ(again.geometry().topLeft(), QPoint(12, 34));
}

TEST_F(TXwFormSRPlacement, StoredMaximizedStates)
{
    // A stored maximized value of 2 shows the window maximised, ignoring the stored 333x222 at
    // (55, 44), and 2 is written back on destruction.
    StorePlacement(QStringLiteral("Form1"), 2, 333, 222, 44, 55);
    {
        TStoreForm form;
        form.show();
        EXPECT_TRUE(form.isMaximized());
        EXPECT_NE(form.size(), QSize(333, 222));
        EXPECT_NE(form.geometry().topLeft(), QPoint(55, 44));
    }
    EXPECT_EQ(StoredText(QStringLiteral("Form1"), QStringLiteral("maximized")), QStringLiteral("2"));

    StorePlacement(QStringLiteral("Form1"), 1, 333, 222, 44, 55); // saved while minimised
    // A stored 1 is not restored as minimised: the window shows normally with the stored size and
    // place.
    TStoreForm form;
    form.show();
    EXPECT_FALSE(form.isMinimized());
    EXPECT_FALSE(form.isMaximized());
    EXPECT_EQ(form.size(), QSize(333, 222));
    EXPECT_EQ(form.geometry().topLeft(), QPoint(55, 44));
}

TEST_F(TXwFormSRPlacement, RestoreOnlyPositionKeepsTheLayoutSize)
{
    const QSize screen = Screen();
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(KeyOf(QStringLiteral("Form1")), true));
    // Only a 500x400 size is stored; no position is stored.
    ASSERT_TRUE(reg.WriteString(QStringLiteral("Width"), QStringLiteral("500")));
    ASSERT_TRUE(reg.WriteString(QStringLiteral("Height"), QStringLiteral("400")));
    {
        TStoreForm form(QStringLiteral("Form1"), {screen.width() - 301, screen.height() - 199});
        // Set before show, so the stored 500x400 is ignored and the layout size is centred at
        // (150, 99), as on a first start.
        form.Store->SetRestoreOnlyPosition(true);
        form.show();
        EXPECT_EQ(form.size(), QSize(screen.width() - 301, screen.height() - 199));
        EXPECT_EQ(form.geometry().topLeft(), QPoint(150, 99));
    }
    // Saving still writes all five values, and Width holds the layout width, not the stored 500.
    for (const char* name : {"maximized", "Width", "Height", "Top", "Left"})
        EXPECT_TRUE(StoredText(QStringLiteral("Form1"), QLatin1String(name)).has_value()) << name;
    EXPECT_EQ(StoredText(QStringLiteral("Form1"), QStringLiteral("Width")), QString::number(screen.width() - 301));
}

TEST_F(TXwFormSRPlacement, NothingIsSavedBeforeAPlacementWasRead)
{
    {
        TStoreForm form;
        // SavePos before any restore writes nothing, and destroying an unshown window writes
        // nothing either.
        form.Store->SavePos();
        EXPECT_FALSE(KeyExists(QStringLiteral("Form1")));
    } // destroyed without ever being shown
    EXPECT_FALSE(KeyExists(QStringLiteral("Form1")));
}

TEST_F(TXwFormSRPlacement, ResetPosCentresWithSeparateHalvingsAndAllowsSaving)
{
    const QSize screen = Screen();
    TStoreForm form(QStringLiteral("Form1"), {301, 199});
    form.Store->ResetPos();
    // Each dimension is halved on its own before subtracting: a 301x199 window on a 1920x1080
    // screen goes to (960 - 150, 540 - 99) = (810, 441).
    EXPECT_EQ(form.pos(), QPoint(screen.width() / 2 - 150, screen.height() / 2 - 99));
    // ResetPos counts as a read placement, so this SavePos does write, and Top holds the centred
    // value.
    form.Store->SavePos();
    EXPECT_EQ(StoredText(QStringLiteral("Form1"), QStringLiteral("Top")), QString::number(screen.height() / 2 - 99));
}

TEST_F(TXwFormSRPlacement, EveryShowRestoresTheLastSavedPlacement)
{
    StorePlacement(QStringLiteral("Form1"), 0, 300, 200, 44, 55);
    TStoreForm form;
    form.show();
    form.move(100, 120);
    // Hiding does not save the move to (100, 120), so the next show puts the window back at the
    // stored (55, 44).
    form.hide();
    form.show();
    EXPECT_EQ(form.geometry().topLeft(), QPoint(55, 44));
}

TEST_F(TXwFormSRPlacement, WindowKeyFollowsNameAndCustomIniName)
{
    {
        TStoreForm form;
        // A custom INI name switches TypeIniName to asCustom and is added to the window's key
        // after an underscore, giving Form1_abc.
        form.Store->SetIniFileName(QStringLiteral("abc"));
        EXPECT_EQ(form.Store->TypeIniName(), TApplicationIniName::asCustom);
        form.show();
    }
    EXPECT_TRUE(KeyExists(QStringLiteral("Form1_abc")));
    EXPECT_FALSE(KeyExists(QStringLiteral("Form1")));

    TStoreForm form;
    form.show();
    // The key is taken from the window's name at save time, so renaming after show saves under
    // Renamed.
    form.setObjectName(QStringLiteral("Renamed"));
    form.Store->SavePos();
    EXPECT_TRUE(KeyExists(QStringLiteral("Renamed")));
    EXPECT_FALSE(KeyExists(QStringLiteral("Form1")));
}

TEST_F(TXwFormSRPlacement, IniFileNameSetters)
{
    TStoreForm form;
    EXPECT_EQ(form.Store->TypeIniName(), TApplicationIniName::asAppIniName);
    // By default the INI name is the program file path followed by .ini.
    EXPECT_EQ(form.Store->IniFileName(), QCoreApplication::applicationFilePath() + QStringLiteral(".ini"));
    // The placeholder text, even with spaces around it, keeps asAppIniName.
    form.Store->SetIniFileName(QStringLiteral(" [ApplicationExeName.ini] "));
    EXPECT_EQ(form.Store->TypeIniName(), TApplicationIniName::asAppIniName);
    form.Store->SetIniFileName(QStringLiteral("custom.ini"));
    // Once the type is asCustom, the placeholder is kept as a literal name; only SetTypeIniName
    // returns to the default path.
    form.Store->SetIniFileName(QStringLiteral("[ApplicationExeName.ini]"));
    EXPECT_EQ(form.Store->IniFileName(), QStringLiteral("[ApplicationExeName.ini]")) << "stays custom once custom";
    form.Store->SetTypeIniName(TApplicationIniName::asAppIniName);
    EXPECT_EQ(form.Store->IniFileName(), QCoreApplication::applicationFilePath() + QStringLiteral(".ini"));
}

TEST_F(TXwFormSRPlacement, IniAlternativeKeepsThePlacementInTheFile)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("places.ini"));
    const auto makeStore = [&](TForm& form) {
        auto* store = new TXwFormSR(&form); // made in code: no hooks, file made on first use
        store->SetIniFileName(ini);
        // SetUseRegistry(false) sends the store's reads and writes to the INI file.
        store->SetUseRegistry(false);
        return store;
    };
    {
        TForm form;
        form.setObjectName(QStringLiteral("Form1"));
        form.resize(300, 200);
        TXwFormSR* store = makeStore(form);
        // Restoring first allows the later SavePos; the file does not exist yet.
        store->RestorePos();
        form.move(21, 43);
        form.resize(310, 210);
        store->SavePos();
    }
    QSettings file(ini, QSettings::IniFormat);
    // The INI section is the window name. No maximized value is written there, and no
    // registry-style key appears.
    EXPECT_EQ(file.value(QStringLiteral("Form1/Top")).toInt(), 43);
    EXPECT_EQ(file.value(QStringLiteral("Form1/Width")).toInt(), 310);
    EXPECT_FALSE(file.contains(QStringLiteral("Form1/maximized")));
    EXPECT_FALSE(KeyExists(QStringLiteral("Form1")));

    TForm form;
    form.setObjectName(QStringLiteral("Form1"));
    // A fresh store on the same file restores both the position and the size.
    makeStore(form)->RestorePos();
    EXPECT_EQ(form.pos(), QPoint(21, 43));
    EXPECT_EQ(form.size(), QSize(310, 210));
}

} // namespace
