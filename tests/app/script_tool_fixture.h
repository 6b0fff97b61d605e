#pragma once

// The main window shown with its terminals and connected to a module on a pseudo-terminal;
// the test reads the lines the program sends and writes the module's answers. Files the
// tool windows open or save live in a temporary folder, picked through the file-dialog hook.

#include "form1_fixture.h"

#include <QDir>
#include <QFile>
#include <QStringList>

class ShownModuleTest : public Form1Fixture {
protected:
    void SetUp() override
    {
        Form1Fixture::SetUp();
        ASSERT_TRUE(Module.IsOpen());
        ASSERT_TRUE(Files.isValid());
        DialogHooks().FileDialog = [this](const QString&, const QString& dir, const QString&, bool save) {
            Dialogs.append({dir, save});
            return NextFile;
        };
        ShowForm1();
        ASSERT_TRUE(ConnectToModule());
    }

    void TearDown() override
    {
        Disconnect();
        Form1Fixture::TearDown();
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

    // Proves that nothing else was sent before this point: a probe sent now must come next.
    void ExpectNothingMoreSent()
    {
        Form1->XwComPort1->SendString(QStringLiteral("AT+PROBE"), false);
        EXPECT_EQ(NextLine(), QByteArray("AT+PROBE"));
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

    struct TDialogCall {
        QString Dir;
        bool Save = false;
    };
    QList<TDialogCall> Dialogs;
    QString NextFile; // what the next file dialog answers; empty = cancelled

private:
    QTemporaryDir Files;
    QByteArray FPending;
};
