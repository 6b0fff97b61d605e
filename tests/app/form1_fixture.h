#pragma once

// A main window for tests: a private settings folder per test, message boxes answered and
// recorded, the tool windows the main block creates, and a pseudo-terminal module.

#include "DesktopFocus.h"
#include "Dialogs.h"
#include "Keyboard.h"
#include "PtyPair.h"
#include "TRegistry.h"
#include "TestWait.h"
#include "Unit1.h"
#include "XwComPort.h"
#include "XwFormSR.h"
#include "frameTerminalU.h"
#include "frameUDPTerminalU.h"
#include "frmATcommandsScriptU.h"
#include "frmComPortSettingsU.h"
#include "frmEditCustomButtonsU.h"
#include "frmRS232u.h"
#include "frmUDPTerminalu.h"
#include "frmWiFiListU.h"
#include "frm_reklamaU.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTimer>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QVariant>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

struct TRecordedBox {
    QString Text;
    QString Caption;
    unsigned Flags = 0;
};

class Form1Fixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FConfigHome.isValid());
        FSavedConfigHome = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", FConfigHome.path().toLocal8Bit());
        ResetUnitGlobals();
        // No test may reach the maker's picture server or broadcast beyond loopback; tests
        // that want a picture or a discovery set their own addresses.
        WriteSetting(QStringLiteral("advert_url"), QString());
        WriteSetting(QStringLiteral("bl_discovery_target"), QStringLiteral("127.255.255.255:48899"));
        SetShiftDownOverride(false);
        DialogHooks().MessageBox = [this](const QString& text, const QString& caption, unsigned flags) {
            Boxes.append({text, caption, flags});
            return AnswerBox ? AnswerBox(text, caption, flags) : IDOK;
        };
        DialogHooks().InputQuery = [](const QString&, const QString&, QString&) { return false; };
        DialogHooks().FileDialog = [](const QString&, const QString&, const QString&, bool) { return QString(); };
    }

    void TearDown() override
    {
        DestroyWindows();
        DialogHooks() = TDialogHooks{};
        SetShiftDownOverride(std::nullopt);
        qputenv("XDG_CONFIG_HOME", FSavedConfigHome);
    }

    // The windows as the main block creates them, in its order; the main window is not shown.
    // The tool windows, which come after the main window's first frame, are made at once.
    TForm1* CreateForm1()
    {
        CreateProgramWindows();
        Form1->FinishStartup();
        return Form1;
    }

    // Creates the windows and shows the main window; its first show builds the terminals
    // once its first frame is on screen. The serial frame's start-up port list would clear
    // the view and set the port box at some moment of the test; it is left out unless asked for.
    TForm1* ShowForm1(bool withStartupPortList = false)
    {
        CreateForm1();
        ShowMainWindow();
        if (!withStartupPortList && SerialTerminalFrame)
            SerialTerminalFrame->Timer1->stop();
        return Form1;
    }

    // On a desktop, the start is over once the terminal windows are on it, the window manager
    // has done all the program asked of it, and the main window has the keyboard: a key
    // pressed before might reach another window.
    static bool StartIsOverOn(TDesktopView& desktop)
    {
        return WaitUntil([&] { return Managed(desktop, RS232Window) && Managed(desktop, UdpWindow); }, WindowSystemStepMs)
               && CaughtUpWithTheWindowManager() && WaitUntil([&] { return HasTheKeyboard(desktop, Form1); }, WindowSystemStepMs);
    }

    // Shows the created main window and waits for what its first show leaves for after its
    // first frame: the terminal windows.
    static void ShowMainWindow()
    {
        Form1->show();
        ASSERT_TRUE(WaitUntil([] { return !Form1->StartupPending(); }, WindowSystemStepMs));
    }

    // Connects the main window's own link to the given port, without the serial window.
    static bool ConnectLink(TForm1* form, const QString& path)
    {
        TXwComPort* port = form->XwComPort1;
        port->SetComPort(path);
        port->SetBaudRate(QStringLiteral("115200"));
        port->SetActive(true);
        port->SetConnected(true);
        return WaitUntil([&] { return port->Connected() && form->StatusPanels[0]->text() == "Connected"; });
    }

    static void DisconnectLink(TForm1* form)
    {
        form->XwComPort1->SetConnected(false);
        form->XwComPort1->SetActive(false);
    }

    // Puts back any busy cursor the module's answers left set.
    static void RestoreCursors()
    {
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
    }

    // Closes the main window as the user does; true when it closed.
    bool CloseForm1()
    {
        const bool closed = Form1->Close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return closed;
    }

    // Ends the run: closes the main window when it is still open and frees every window.
    void DestroyWindows()
    {
        if (Form1 && Form1->isVisible())
            CloseForm1();
        FreeProgramWindows();
        ResetUnitGlobals();
    }

    // A main window built from the stored settings as the next start builds it, beside the
    // test's own window, which stays Form1 and is freed with the others: a window left out
    // would go on serving the shared command queue from its timer in later tests.
    static std::unique_ptr<TForm1> SecondForm1()
    {
        TForm1* const first = Form1;
        auto second = std::make_unique<TForm1>();
        Form1 = first;
        second->FinishStartup(); // its pages whole, as after its first frame
        return second;
    }

    // A second start: everything freed, the settings kept.
    TForm1* RestartForm1()
    {
        DestroyWindows();
        return ShowForm1();
    }

    static void ResetUnitGlobals()
    {
        Form1 = nullptr;
        RS232Window = nullptr;
        UdpWindow = nullptr;
        SerialTerminalFrame = nullptr;
        UdpTerminalFrame = nullptr;
        frmComPortSettings = nullptr;
        frm_reklama = nullptr;
        frmEditCustomButtons = nullptr;
        frmWiFiList = nullptr;
        frmATcommandsScript = nullptr;
        PortHeldBeforeRelease = false;
        PlacementResetDone = false;
        RS232WindowFinalClose = false;
        RS232WindowShown = false;
        UdpWindowFinalClose = false;
        UdpWindowShown = false;
        TransparentExitPending = false;
        QueueBusy = false;
        CommandQueue.clear();
        TAPSTAconfig = {};
        UpdateAvailable = false;
        NewVersionText.clear();
        CompanionUnpacked = false;
        UpdateStatusShown = false;
        AdvertStarted = false;
    }

    // ---- Settings of the program's key, written before a start or read after a close ----

    static QString AppKey() { return TRegistry::ApplicationKey(); }

    static void WriteSetting(const QString& name, const QVariant& value, const QString& subkey = QString())
    {
        TRegistry registry;
        ASSERT_TRUE(registry.OpenKey(subkey.isEmpty() ? AppKey() : AppKey() + QLatin1Char('\\') + subkey, true));
        if (value.typeId() == QMetaType::Bool)
            registry.WriteBool(name, value.toBool());
        else if (value.typeId() == QMetaType::Int)
            registry.WriteString(name, QString::number(value.toInt())); // integers are stored as text
        else
            registry.WriteString(name, value.toString());
    }

    static std::optional<QString> ReadString(const QString& name, const QString& subkey = QString())
    {
        TRegistry registry;
        if (!registry.OpenKeyReadOnly(subkey.isEmpty() ? AppKey() : AppKey() + QLatin1Char('\\') + subkey))
            return std::nullopt;
        return registry.ReadString(name);
    }

    static std::optional<bool> ReadBool(const QString& name)
    {
        TRegistry registry;
        if (!registry.OpenKeyReadOnly(AppKey()))
            return std::nullopt;
        return registry.ReadBool(name);
    }

    // ---- The serial link ----

    // Connects through the serial window's controls to the given port (the module by default).
    bool ConnectTo(const QString& port)
    {
        RS232Window->cbComPort->setEditText(port);
        RS232Window->btnConnectClick();
        return WaitUntil([] { return Form1->StatusPanels[0]->text() == QStringLiteral("Connected"); });
    }
    bool ConnectToModule() { return ConnectTo(Module.SlavePath()); }

    bool Disconnect()
    {
        if (Form1->XwComPort1->Connected())
            Form1->ComPortConnectDisconnect();
        return WaitUntil([] { return !Form1->XwComPort1->Connected() && !Form1->XwComPort1->Active(); });
    }

    // What the serial terminal view shows.
    static QString SerialView() { return SerialTerminalFrame ? SerialTerminalFrame->Memo1->toPlainText() : QString(); }
    static bool SerialViewContains(const QString& text, int timeoutMs = 3000)
    {
        return WaitUntil([&] { return SerialView().contains(text); }, timeoutMs);
    }

    PtyPair Module;
    QList<TRecordedBox> Boxes;
    // Answers a box in place of the user; IDOK when empty.
    std::function<int(const QString& text, const QString& caption, unsigned flags)> AnswerBox;

private:
    QTemporaryDir FConfigHome;
    QByteArray FSavedConfigHome;
};
