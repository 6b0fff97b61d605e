#pragma once

// A window owning one serial-port component on a pseudo-terminal; the test plays the
// module on the pty's master side and reads the component's events from a log.

#include "Dialogs.h"
#include "PtyPair.h"
#include "TForm.h"
#include "TestWait.h"
#include "XwComPort.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

class TXwTestForm : public TForm {
public:
    // Builds the window's layout: make() creates and sets up its components.
    void Build(const std::function<void()>& make)
    {
        BeginLayout();
        make();
        EndLayout();
    }
};

class XwComPortTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(pty.IsOpen());
        form = std::make_unique<TXwTestForm>();
        form->Build([this] { port = new TXwComPort(form.get()); });
        port->SetComPort(pty.SlavePath());
        port->OnActive = [this](TObject*) { log << QStringLiteral("active:%1").arg(port->Active()); };
        port->OnConnected = [this](TObject*) { log << QStringLiteral("connected"); };
        port->OnDisconnected = [this](TObject*) { log << QStringLiteral("disconnected"); };
        port->OnThreadEnd = [this](TObject*) { log << QStringLiteral("threadend"); };
        port->OnComError = [this](TObject*, int code, const QString& desc) {
            log << QStringLiteral("error:%1").arg(code);
            errorTexts << desc;
        };
        port->OnRxString = [this](TObject*, const QString& block) { blocks << block; };
        port->OnSendStr = [this](TObject*, const QString& text) { sent << text; };
        port->OnATTimeOut = [this](TObject*) { ++timeouts; };
        DialogHooks().MessageBox = [this](const QString& text, const QString&, unsigned) {
            boxes << text;
            return IDOK;
        };
    }

    void TearDown() override
    {
        StopLink();
        form.reset();
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
        TBlockSerial::TestHook() = {};
        DialogHooks() = {};
    }

    // Ends the worker; a test whose hooks use its locals calls this before they go.
    void StopLink()
    {
        if (port && port->GetQueue() >= 0) {
            port->SetConnected(false);
            port->SetActive(false);
            WaitUntil([this] { return port->GetQueue() < 0; });
        }
    }

    // Starts the worker and opens the port; true once OnConnected came.
    bool Open()
    {
        port->SetActive(true);
        port->SetConnected(true);
        return WaitUntil([this] { return log.contains(QStringLiteral("connected")); });
    }

    bool WaitForEnd()
    {
        return WaitUntil([this] { return log.contains(QStringLiteral("threadend")); });
    }

    QString Received() const { return blocks.join(QString()); }

    PtyPair pty;
    std::unique_ptr<TXwTestForm> form;
    TXwComPort* port = nullptr;
    QStringList log;
    QStringList errorTexts;
    QStringList blocks;
    QStringList sent;
    QStringList boxes;
    int timeouts = 0;
};
