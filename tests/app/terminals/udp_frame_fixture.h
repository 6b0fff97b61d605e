/*
 * Sets up one UDP terminal frame per test and records what it sends and which message boxes it
 * raises. SetUp first deletes the frame's stored values, so each frame starts from its first-run
 * defaults. It then routes message boxes into Boxes and builds the window, its TXwFormSR store and
 * the frame, in that order. CreateFrame can be called again to build a second frame on the same
 * window and store, so a test can read back settings an earlier frame saved. TearDown resets the
 * window before it restores the default dialog hooks.
 */
#pragma once

// A UDP terminal frame on a window of its own, its settings store lent as the main window
// lends its own, and everything it sends recorded.
#include "frame_terminal_fixture.h" // TViewRun, ViewRuns, ViewText, TermColor

#include "Codepage.h"
#include "Dialogs.h"
#include "TForm.h"
#include "TRegistry.h"
#include "XwFormSR.h"
#include "frameUDPTerminalU.h"

#include <QPlainTextEdit>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

class UdpFrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ForgetSettings();
        // Each box is kept as "caption|text" and answered with IDOK, so no dialog waits for a user
        // and a test can match the caption and the text in one string.
        DialogHooks().MessageBox = [this](const QString& text, const QString& caption, unsigned) {
            Boxes << caption + QLatin1Char('|') + text;
            return int(IDOK);
        };
        Window = std::make_unique<TForm>();
        Store = new TXwFormSR(Window.get());
        Frame = CreateFrame();
    }

    void TearDown() override
    {
        Window.reset();
        DialogHooks() = TDialogHooks{};
    }

    TframeUDPTerminal* CreateFrame()
    {
        auto* frame = new TframeUDPTerminal(Window.get());
        frame->FXwFormSr = Store;
        frame->AfterCreate();
        // Every string the frame hands to its send callback is appended to Sent in order, one
        // entry per call.
        frame->RegisterUdpSendStringCallback([this](const QString& abuf) { Sent << abuf; });
        return frame;
    }

    static void ForgetSettings()
    {
        TRegistry reg;
        reg.OpenKey(TRegistry::ApplicationKey(), true);
        // These are the values the tests expect the frame to store; deleting them gives the next
        // AfterCreate nothing to load.
        for (const char* key : {"recentUdpCMDs", "udpShowCRLF", "udpShowNonPrintableVals", "udpFontSize", "udpThemeLight",
                                "udpThemeDark", "udpFontName", "udpShowIpInfo", "udpTermFontSize1", "udpTermFontSize2",
                                "last_non_udp_port", "log_term_save_path_udp"})
            reg.DeleteValue(QString::fromLatin1(key));
    }

    // Feeds the text to the frame as received data, the path datagrams take into the view.
    void Receive(const QString& text) { Frame->TerminalTxRxString(text, false); }
    std::vector<TViewRun> Runs() const { return ViewRuns(Frame->Memo1); }
    QString View() const { return ViewText(Frame->Memo1); }

    std::unique_ptr<TForm> Window;
    TXwFormSR* Store = nullptr;
    TframeUDPTerminal* Frame = nullptr;
    QStringList Sent;
    QStringList Boxes; // caption|text
};
