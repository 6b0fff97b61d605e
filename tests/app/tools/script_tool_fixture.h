#pragma once

// Main-window tests of the script tool and the send-file windows: files picked through the
// file-dialog hook, and a module on a pseudo-terminal that reads the lines the program sends
// and writes its answers.

#include "UdpPorts.h"
#include "XwUDPS.h"
#include "form1_fixture.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QStringList>
#include <QUdpSocket>

// Files the tool windows open or save live in a temporary folder; the file dialogs answer
// NextFile and record where they started.
class ToolFilesTest : public Form1Fixture {
protected:
    void SetUp() override
    {
        Form1Fixture::SetUp();
        ASSERT_TRUE(Files.isValid());
        DialogHooks().FileDialog = [this](const QString&, const QString& dir, const QString&, bool save) {
            Dialogs.append({dir, save});
            return NextFile;
        };
    }

    // A file of the temporary folder with the given bytes; its full path.
    QString WriteFile(const QString& name, const QByteArray& bytes)
    {
        QFile file(Files.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }
    QString FilePath(const QString& name) const { return Files.filePath(name); }
    QString Folder() const { return Files.path(); }

    struct TDialogCall {
        QString Dir;
        bool Save = false;
    };
    QList<TDialogCall> Dialogs;
    QString NextFile; // what the next file dialog answers; empty = cancelled

private:
    QTemporaryDir Files;
};

// The main window shown with its terminals and connected to the module.
class ShownModuleTest : public ToolFilesTest {
protected:
    void SetUp() override
    {
        ToolFilesTest::SetUp();
        ASSERT_TRUE(Module.IsOpen());
        ShowForm1();
        ASSERT_TRUE(ConnectToModule());
    }

    void TearDown() override
    {
        Disconnect();
        ToolFilesTest::TearDown();
    }

    // The next line the program sent, without its CR LF; empty when none came in time.
    QByteArray NextLine(int timeoutMs = 3000)
    {
        if (!FPending.contains("\r\n"))
            FPending += Module.ReadUntil("\r\n", timeoutMs);
        const qsizetype end = FPending.indexOf("\r\n");
        if (end < 0)
            return {};
        const QByteArray line = FPending.left(end);
        FPending.remove(0, end + 2);
        return line;
    }

    // Runs the UDP server on 127.0.0.1 and points the UDP terminal at a socket of the test,
    // where the UDP send-file window's datagrams go.
    void StartUdpServerTowards(QUdpSocket& peer)
    {
        TXwUDPS* udp = Form1->XwUDPS1;
        udp->SetUDPLocalIP(QStringLiteral("127.0.0.1"));
        udp->SetUDPRxPort(FreeUdpPort());
        udp->SetUDPActive(true);
        ASSERT_TRUE(peer.bind(QHostAddress(QStringLiteral("127.0.0.1")), 0));
        UdpTerminalFrame->edRemoteIP->setText(QStringLiteral("127.0.0.1"));
        UdpTerminalFrame->edRemotePort->setText(QString::number(peer.localPort()));
    }

    // Proves that nothing else was sent before this point: a probe sent now must come next.
    void ExpectNothingMoreSent()
    {
        Form1->XwComPort1->SendString(QStringLiteral("AT+PROBE"), false);
        EXPECT_EQ(NextLine(), QByteArray("AT+PROBE"));
    }

private:
    QByteArray FPending;
};
