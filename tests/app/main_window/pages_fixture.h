#pragma once

// A main window whose serial port is connected to a simulated module on a pseudo-terminal.
// The test reads what the window sends line by line and writes the module's answers.

#include "form1_fixture.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <memory>
#include <ostream>

// The user picks an item of a drop-down list.
inline void Choose(QComboBox* box, const QString& text)
{
    box->setCurrentIndex(box->findText(text));
    emit box->activated(box->currentIndex());
}

// What a user does on the pages and the lines the module receives for it, in order.
struct CommandCase {
    const char* name;
    std::function<void(TForm1&)> act;
    QList<QByteArray> sent;
};

inline void PrintTo(const CommandCase& c, std::ostream* os)
{
    *os << c.name;
}

inline std::string CaseName(const char* name)
{
    std::string id;
    for (const char* p = name; *p; ++p)
        id += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return id;
}

class ModuleWindowTest : public Form1Fixture {
protected:
    void SetUp() override
    {
        Form1Fixture::SetUp();
        ASSERT_TRUE(Pty.IsOpen());
        Form = CreateForm1();
        ASSERT_TRUE(ConnectLink(Form, Pty.SlavePath()));
    }

    void TearDown() override
    {
        DisconnectLink(Form);
        Form1Fixture::TearDown();
        RestoreCursors();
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

    // Runs the user's action and checks every line it sent; the module answers each as it
    // does, echo and "OK" in one burst, so queued commands go out too.
    void RunCommandCase(const CommandCase& c)
    {
        c.act(*Form);
        for (const QByteArray& line : c.sent) {
            EXPECT_EQ(NextLine(), line);
            Answer(line + "\r\r\n\r\nOK\r\n");
        }
        ASSERT_TRUE(WaitUntil([] { return !QueueBusy; }));
        ExpectNothingSent();
    }

    PtyPair& Pty = Module;
    TForm1* Form = nullptr;
    QByteArray Pending;
};
