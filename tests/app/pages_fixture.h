#pragma once

// A main window whose serial port is connected to a simulated module on a pseudo-terminal.
// The test reads what the window sends line by line and writes the module's answers.

#include "Dialogs.h"
#include "Keyboard.h"
#include "PtyPair.h"
#include "TestWait.h"
#include "Unit1.h"
#include "XwComPort.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

class ModuleWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CommandQueue.clear();
        QueueBusy = false;
        TransparentExitPending = false;
        TAPSTAconfig = {};
        ASSERT_TRUE(Pty.IsOpen());
        Form = std::make_unique<TForm1>();
        TXwComPort* port = Form->XwComPort1;
        port->SetComPort(Pty.SlavePath());
        port->SetBaudRate(QStringLiteral("115200"));
        port->SetActive(true);
        port->SetConnected(true);
        ASSERT_TRUE(WaitUntil([&] { return port->Connected() && Form->StatusPanels[0]->text() == "Connected"; }));
    }

    void TearDown() override
    {
        DialogHooks() = {};
        SetShiftDownOverride(std::nullopt);
        Form->XwComPort1->SetConnected(false);
        Form->XwComPort1->SetActive(false);
        Form.reset();
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
    }

    // The next line the window sent, without its CR LF; empty when none came in time.
    QByteArray NextLine(int timeoutMs = 3000)
    {
        if (!Pending.contains("\r\n"))
            Pending += Pty.ReadUntil("\r\n", timeoutMs);
        const qsizetype end = Pending.indexOf("\r\n");
        if (end < 0)
            return {};
        const QByteArray line = Pending.left(end);
        Pending.remove(0, end + 2);
        return line;
    }

    // Proves that nothing was sent before this point: a known query must be the next line.
    void ExpectNothingSent()
    {
        Form->AdvGlowButton11->click();
        EXPECT_EQ(NextLine(), QByteArray("AT+CIFSR"));
    }

    void Answer(const QByteArray& lines) { Pty.Write(lines); }

    PtyPair Pty;
    std::unique_ptr<TForm1> Form;
    QByteArray Pending;
};
