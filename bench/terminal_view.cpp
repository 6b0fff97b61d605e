// Received traffic through the serial terminal view: 100,000 lines of about 60 characters
// with colour codes, answer prefixes and byte markers, the way the main window hands
// them over. Prints the rate, how much the last 10,000 lines slowed down against the
// first 10,000, and the peak resident memory. Then 4,000 datagrams of 17 bytes without
// line ends through the UDP terminal view, all on one line: prints the time per datagram
// of the first and of the last 500, which stay alike while an append costs the same
// however long the line has grown.
#include "BenchSupport.h"
#include "TForm.h"
#include "XwFormSR.h"
#include "frameTerminalU.h"
#include "frameUDPTerminalU.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTimer>

#include <cstdio>
#include <vector>

namespace {

constexpr int kLines = 100000;
constexpr int kChunk = 10000;
constexpr int kDatagrams = 4000;
constexpr int kDatagramChunk = 500;

QString ReceivedLine(int i)
{
    const QString number = QString::number(i).rightJustified(6, QLatin1Char('0'));
    switch (i % 4) {
    case 0:
        return "(27)[0;3" + QString::number(1 + i % 9) + "mline " + number + " temperature 23.5 C, humidity 45 %\r\n";
    case 1:
        return "+IPD:0,42:line " + number + " payload from the module, all fine ok\r\n";
    case 2:
        return "line " + number + " raw byte [0x" + QString::number(i % 256) + "] and more plain text\r\n";
    default:
        return "line " + number + " a plain answer of the module without markers here\r\n";
    }
}

} // namespace

int main(int argc, char** argv)
{
    UseOffscreenUnlessSet();
    const TPrivateHome configHome;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("OrvikEspTerminalBench"));

    TForm window;
    auto* store = new TXwFormSR(&window);
    auto* frame = new TframeTerminal(&window);
    frame->FXwFormSr = store;
    frame->AfterCreate();
    frame->Timer1->stop(); // the start-up port list would empty the view half-way
    window.resize(520, 400);
    frame->resize(window.size());
    window.show();

    std::vector<double> chunkSeconds;
    QElapsedTimer total;
    total.start();
    QElapsedTimer chunk;
    chunk.start();
    for (int i = 0; i < kLines; ++i) {
        frame->TerminalTxRxString(ReceivedLine(i), false);
        if ((i + 1) % kChunk == 0) {
            chunkSeconds.push_back(chunk.nsecsElapsed() / 1e9);
            std::printf("lines %6d..%6d: %8.0f lines/s\n", i + 1 - kChunk, i, kChunk / chunkSeconds.back());
            chunk.restart();
        }
    }
    const double seconds = total.nsecsElapsed() / 1e9;
    std::printf("view holds %d lines\n", frame->Memo1->document()->blockCount());
    std::printf("terminal_view: %.0f lines/s, last 10k lines %.2f times as slow as the first 10k, peak RSS %.1f MiB\n",
                kLines / seconds, chunkSeconds.back() / chunkSeconds.front(), PeakRssMiB());

    // Datagrams without line ends: the UDP view adds none, so they all make one line.
    TForm udpWindow;
    auto* udpFrame = new TframeUDPTerminal(&udpWindow);
    udpFrame->FXwFormSr = new TXwFormSR(&udpWindow);
    udpFrame->AfterCreate();
    udpWindow.resize(520, 400);
    udpFrame->resize(udpWindow.size());
    udpWindow.show();
    std::vector<double> datagramMs;
    chunk.restart();
    for (int i = 0; i < kDatagrams; ++i) {
        udpFrame->TerminalTxRxString("datagram " + QString::number(i).rightJustified(4, QLatin1Char('0')) + " ok ", false);
        QCoreApplication::processEvents(); // the view lays out and paints as it would between datagrams
        if ((i + 1) % kDatagramChunk == 0) {
            datagramMs.push_back(chunk.nsecsElapsed() / 1e6 / kDatagramChunk);
            chunk.restart();
        }
    }
    std::printf("terminal_view no line ends: %d datagrams of 17 bytes, first %d %.3f ms each, last %d %.3f ms each "
                "(%.2f times), view holds %d blocks\n",
                kDatagrams, kDatagramChunk, datagramMs.front(), kDatagramChunk, datagramMs.back(),
                datagramMs.back() / datagramMs.front(), udpFrame->Memo1->document()->blockCount());
    return 0;
}
