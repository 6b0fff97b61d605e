// The main window's hidden file and line test buttons.
#include "Unit1.h"

#include "Codepage.h"
#include "Dialogs.h"
#include "TextFiles.h"
#include "XwComPort.h"
#include "XwFormSR.h"
#include "XwTools.h"

#include <QFileInfo>

namespace {
// Size of each SendString call while the file body is sent.
constexpr int FileChunkBytes = 1024;
// Pause after the +FILESEND announcement, before the file body starts.
constexpr quint32 FileAnnounceWaitMs = 1200;
constexpr int TestLines = 128;
constexpr int TestLineLetters = 256;
} // namespace

// Remembers the chosen folder, announces "+FILESEND:name,size", waits, then sends the bytes in
// 1024-byte chunks. Auto CR is off during the chunks so no line ends are added between them; a
// 2500-byte file goes out as 1024, 1024 and 452 bytes.
void TForm1::Button1Click()
{
    const QString chosen = OpenFileDialog(this, QString(), QString(), QStringLiteral("All files (*)"));
    if (chosen.isEmpty())
        return;
    XwFormSR1->SaveRegINI(QStringLiteral("fpath"), FolderOf(chosen));
    QByteArray bytes;
    if (!ReadChosenFile(chosen, bytes))
        return;
    XwComPort1->SendString(QStringLiteral("+FILESEND:") + QFileInfo(chosen).fileName() + QLatin1Char(',')
                               + QString::number(GetFileSizeByName(chosen)),
                           false);
    DelayWithMessages(FileAnnounceWaitMs);
    XwComPort1->SetAutoCR(false);
    for (qsizetype pos = 0; pos < bytes.size(); pos += FileChunkBytes)
        XwComPort1->SendString(FromSystemCodePage(bytes.mid(pos, FileChunkBytes)), false);
    XwComPort1->SetAutoCR(true);
    ShowMessage(QStringLiteral("koniec"));
}

void TForm1::Button2Click()
{
    for (int n = 1; n <= TestLines; ++n) {
        const QString number = QStringLiteral("0x") + QString::number(n, 16).toUpper().rightJustified(4, QLatin1Char('0'));
        const QChar letter(QLatin1Char(char('b' + (n - 1) % 11))); // b to l
        XwComPort1->SendString(number + QLatin1Char(' ') + QString(TestLineLetters, letter) + QLatin1Char(' ') + number,
                               false);
    }
}
