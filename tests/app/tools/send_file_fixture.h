#pragma once

// A large file sent through a send-file window and ended part-way, by Stop or by closing the
// window, while the peer reads what goes out and the terminal sends a command of its own.

#include "TestWait.h"
#include "XwGauge.h"
#include "frmSendFileU.h"

#include <QByteArrayList>
#include <QCheckBox>
#include <QLineEdit>
#include <QPointer>
#include <QSet>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

struct TStopCase {
    const char* name;
    bool hex;
    const char* delay; // nullptr: no delay
    bool close;        // close the window instead of pressing Stop
};

inline auto StopCaseName = [](const auto& info) { return std::string(info.param.name); };

// What the peer of the link does and sees.
struct TStopPeer {
    std::function<QByteArrayList()> Take;            // what arrived since the last call, line by line
    std::function<void(const QString&)> SendCommand; // a line typed in the terminal
    std::function<int()> Queued = [] { return 0; };  // lines waiting in the link
    std::function<void(const QByteArray&)> SendFile; // picks the file in the window's dialog and sends it
};

// The progress a bar showed when it was last drawn: what the user sees, which may lag
// behind the value the bar holds.
class TDrawnProgress : public QObject {
public:
    explicit TDrawnProgress(TXwGauge* bar) : QObject(bar) { bar->installEventFilter(this); }
    int Value = -1;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            Value = static_cast<TXwGauge*>(watched)->Progress();
        return false;
    }
};

// Sends 256 KB as hex, or 8192 text lines, and ends the send once 40 lines have arrived, a
// command of the terminal going out in between. Then checks that whole lines of the file
// went out in order, each once, up to the line going out at the stop, that the command went
// out too, and that the bar holds and shows what arrived.
inline void CheckStoppedSend(const TStopCase& c, TfrmSendFile* window, const TStopPeer& peer)
{
    QByteArray file;
    QByteArrayList expected;
    if (c.hex) {
        for (int i = 0; i < 256 * 1024; ++i)
            file += char((i * 31 + i / 256) & 0xFF);
        for (qsizetype pos = 0; pos < file.size(); pos += 32)
            expected << file.mid(pos, 32).toHex().toUpper();
        window->rbAsHex->click();
    } else {
        for (int i = 0; i < 8192; ++i)
            expected << "text line " + QByteArray::number(i);
        file = expected.join('\n') + '\n';
        if (c.delay) {
            window->cbxDelay->click();
            window->edDelay->setText(QString::fromLatin1(c.delay));
        }
    }
    QPointer<TfrmSendFile> guard(window);
    auto* drawn = new TDrawnProgress(window->bar);
    QByteArrayList received;
    int atStop = -1;
    int maxQueued = 0;
    bool commandSent = false;
    QTimer user;
    user.setInterval(2);
    QObject::connect(&user, &QTimer::timeout, [&] {
        maxQueued = qMax(maxQueued, peer.Queued());
        received += peer.Take();
        if (received.size() >= 20 && !commandSent) {
            peer.SendCommand(QStringLiteral("AT+GMR"));
            commandSent = true;
        }
        if (received.size() >= 40 && atStop < 0) {
            atStop = int(received.size());
            user.stop();
            if (c.close)
                guard->close();
            else
                guard->btnStop->click();
        }
    });
    user.start();
    peer.SendFile(file);
    ASSERT_TRUE(WaitUntil([&] { return atStop >= 0; }, 30000));
    if (!c.close) {
        ASSERT_TRUE(WaitUntil([&] { return !guard->Sending(); }, 10000));
    }

    peer.SendCommand(QStringLiteral("PROBE"));
    ASSERT_TRUE(WaitUntil([&] {
        received += peer.Take();
        return received.contains("PROBE");
    }));
    EXPECT_EQ(received.takeLast(), "PROBE");
    EXPECT_EQ(received.removeAll("AT+GMR"), 1);
    const qsizetype sent = received.size();
    EXPECT_EQ(QSet<QByteArray>(received.begin(), received.end()).size(), sent) << "a line arrived twice";
    EXPECT_EQ(received, expected.mid(0, sent));
    // The lines already queued at the stop were taken back: at most the one going out followed.
    EXPECT_LE(sent, atStop + 2);
    EXPECT_LE(maxQueued, 20);
    if (c.close) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(guard.isNull());
    } else {
        const qsizetype arrived = sent * (c.hex ? 32 : 1);
        EXPECT_EQ(guard->bar->Progress(), arrived);
        EXPECT_TRUE(WaitUntil([&] { return drawn->Value == arrived; })) << "drawn " << drawn->Value << " of " << arrived;
    }
}
