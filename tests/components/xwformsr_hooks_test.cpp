/*
 * Checks how a TXwFormSR made inside a window's layout takes part in the window's show,
 * close-query and destroy handlers. The window's own handlers still run after the store's work,
 * and deleting the store gives them back. A store made in code, or owned by something that is not
 * a window, hooks nothing. The file also covers the autostart .desktop entry that
 * SetStartWithWindows writes and removes, and the administrator check.
 */
#include "xwformsr_fixture.h"

#include <QCoreApplication>
#include <QFile>
#include <QStandardPaths>

#include <unistd.h>

namespace {

using TXwFormSRHooks = XwFormSRTest;

// A window whose own handlers were set before its layout was loaded.
class THandledForm : public TForm {
public:
    // The handlers are assigned before BeginLayout, so the store created inside the layout finds
    // them already set and must chain to them.
    THandledForm()
    {
        setObjectName(QStringLiteral("Form1"));
        OnShow = [this](TObject*) { ShownAt = geometry().topLeft(); ++Shows; };
        OnCloseQuery = [this](TObject*, bool& CanClose) { CanClose = AllowClose; };
        // Looks for the window's key when the window's own destroy handler runs; true means the
        // store had already saved by then.
        OnDestroy = [this](TObject*) { SavedBeforeOwnDestroy = TRegistry().KeyExists(TRegistry::ApplicationKey() + QStringLiteral("\\Form1")); };
        BeginLayout();
        Store = new TXwFormSR(this);
        resize(300, 200);
        EndLayout();
    }
    TXwFormSR* Store = nullptr;
    QPoint ShownAt;
    int Shows = 0;
    bool AllowClose = false;
    // Static so that the result outlives the window it was recorded in.
    inline static bool SavedBeforeOwnDestroy = false;
};

TEST_F(TXwFormSRHooks, TheWindowsOwnHandlersRunAfterTheStoresWork)
{
    // Only Left and Top are seeded, so the show handler sees the restored position (55, 44).
    StoreText(QStringLiteral("Form1"), QStringLiteral("Left"), QStringLiteral("55"));
    StoreText(QStringLiteral("Form1"), QStringLiteral("Top"), QStringLiteral("44"));
    THandledForm::SavedBeforeOwnDestroy = false;
    {
        THandledForm form;
        form.show();
        EXPECT_EQ(form.Shows, 1);
        EXPECT_EQ(form.ShownAt, QPoint(55, 44)) << "placement is restored before the window's own show handler";
        // AllowClose starts false, so Close returns false even though the store takes part in the
        // close query.
        EXPECT_FALSE(form.Close()) << "the window's own close query still decides";
        form.AllowClose = true;
        EXPECT_TRUE(form.Close());
        // The store saves on destruction, so the check after the block finds the window's real
        // width, 300, in place of 999.
        StoreText(QStringLiteral("Form1"), QStringLiteral("Width"), QStringLiteral("999")); // overwritten on destroy
    }
    EXPECT_TRUE(THandledForm::SavedBeforeOwnDestroy);
    EXPECT_EQ(StoredText(QStringLiteral("Form1"), QStringLiteral("Width")), QStringLiteral("300"));
}

TEST_F(TXwFormSRHooks, DestroyingTheStoreGivesTheHandlersBack)
{
    THandledForm form;
    // With the store deleted, the original handlers are back: the show is still counted, the
    // stored Left of 55 is not applied, and the close query still refuses.
    delete form.Store;
    StoreText(QStringLiteral("Form1"), QStringLiteral("Left"), QStringLiteral("55"));
    form.move(7, 8);
    form.show();
    EXPECT_EQ(form.Shows, 1);
    EXPECT_EQ(form.pos(), QPoint(7, 8));
    EXPECT_FALSE(form.Close());
}

TEST_F(TXwFormSRHooks, AStoreMadeInCodeHooksNothing)
{
    StoreText(QStringLiteral("Form1"), QStringLiteral("Left"), QStringLiteral("55"));
    TForm form;
    form.setObjectName(QStringLiteral("Form1"));
    // Made after construction, outside BeginLayout/EndLayout. Even an explicit Loaded call then
    // leaves all three handlers empty, creates no IniFile and keeps poDefaultPosOnly.
    auto* store = new TXwFormSR(&form);
    store->Loaded();
    EXPECT_FALSE(form.OnShow);
    EXPECT_FALSE(form.OnCloseQuery);
    EXPECT_FALSE(form.OnDestroy);
    EXPECT_FALSE(store->IniFile);
    EXPECT_EQ(form.Position(), TPosition::poDefaultPosOnly);
}

TEST_F(TXwFormSRHooks, TheOwnerMustBeAWindow)
{
    QObject notAWindow;
    // The constructor throws for an owner that is not a window, and the children check shows that
    // nothing stays attached to it.
    EXPECT_THROW(TXwFormSR{&notAWindow}, std::invalid_argument);
    EXPECT_TRUE(notAWindow.children().isEmpty());
}

TEST_F(TXwFormSRHooks, StartUpEntryInTheAutostartFolder)
{
    struct TCase {
        QString customRunAppName;
        QString entryName;
        QString execLine;
    };
    const QString program = QCoreApplication::applicationFilePath();
    // With no custom name, the entry is named after the test program's file. With a path, it is
    // named after the path's base name without its extension. The third case shows the Exec line's
    // escaping: in the file text, $ and each quote get two backslashes in front, and % is doubled;
    // the C++ literal doubles every backslash again.
    const std::vector<TCase> cases = {
        {QString(), QFileInfo(program).fileName(), QLatin1String("Exec=\"") + program + u'"'},
        {QStringLiteral("/opt/my tools/term.bin"), QStringLiteral("term"), QStringLiteral("Exec=\"/opt/my tools/term.bin\"")},
        {QStringLiteral("/opt/a$b/100%\"x\".sh"), QStringLiteral("100%\"x\""), QStringLiteral("Exec=\"/opt/a\\\\$b/100%%\\\\\"x\\\\\".sh\"")},
    };
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart/");
    for (const TCase& c : cases) {
        TStoreForm form;
        form.Store->SetCustomRunAppName(c.customRunAppName);
        // A fresh store reports false before SetStartWithWindows(true) writes the entry.
        EXPECT_FALSE(form.Store->StartWithWindows());
        form.Store->SetStartWithWindows(true);
        EXPECT_TRUE(form.Store->StartWithWindows());
        QFile entry(folder + c.entryName + QStringLiteral(".desktop"));
        ASSERT_TRUE(entry.open(QIODevice::ReadOnly)) << c.entryName.toStdString();
        const QString text = QString::fromUtf8(entry.readAll());
        EXPECT_TRUE(text.startsWith(QStringLiteral("[Desktop Entry]\n")));
        EXPECT_TRUE(text.split(u'\n').contains(c.execLine)) << text.toStdString();
        // Turning it off deletes the .desktop file.
        form.Store->SetStartWithWindows(false);
        EXPECT_FALSE(form.Store->StartWithWindows());
        EXPECT_FALSE(entry.exists());
    }
}

TEST_F(TXwFormSRHooks, AnExistingStartUpEntryIsKept)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart/");
    QDir().mkpath(folder);
    QFile entry(folder + QStringLiteral("tool.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write("[Desktop Entry]\nExec=mine\n");
    entry.close();
    // An entry named after the custom run name's base already exists before the store is made.
    TStoreForm form;
    form.Store->SetCustomRunAppName(QStringLiteral("/usr/bin/tool"));
    // The foreign entry counts as started, and setting true again leaves its Exec line byte for
    // byte unchanged.
    EXPECT_TRUE(form.Store->StartWithWindows());
    form.Store->SetStartWithWindows(true);
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    EXPECT_EQ(entry.readAll(), QByteArray("[Desktop Entry]\nExec=mine\n"));
}

TEST_F(TXwFormSRHooks, TheSuperuserIsAnAdministrator)
{
    // Only the true case is asserted, so the test runs only as the superuser.
    if (geteuid() != 0)
        GTEST_SKIP() << "needs the superuser";
    EXPECT_TRUE(TXwFormSR::IsWindowsAdmin());
}

} // namespace
