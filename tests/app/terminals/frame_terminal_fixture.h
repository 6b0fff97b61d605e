#pragma once

// A serial terminal frame on a window of its own, with its surroundings played by the test:
// the serial window's boxes, the port list and the typed keys.
#include "TForm.h"
#include "TRegistry.h"
#include "TypeKeys.h"
#include "XwFormSR.h"
#include "frameTerminalU.h"

#include <QColor>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <vector>

// One stretch of the view's text with one format.
struct TViewRun {
    QString Text;
    QColor Color;
    int Size = 0;
    bool Bold = false;
    bool operator==(const TViewRun& other) const = default;
};

inline void PrintTo(const TViewRun& run, std::ostream* os)
{
    *os << '"' << run.Text.toStdString() << "\" " << run.Color.name().toStdString() << ' ' << run.Size
        << (run.Bold ? " bold" : "");
}

// The view's stretches of text, neighbours with the same format joined, line breaks left out.
inline std::vector<TViewRun> ViewRuns(const QPlainTextEdit* view)
{
    std::vector<TViewRun> runs;
    for (QTextBlock block = view->document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            TViewRun run{it.fragment().text(), format.foreground().color(), qRound(format.fontPointSize()),
                         format.fontWeight() >= QFont::Bold};
            if (!runs.empty() && runs.back().Color == run.Color && runs.back().Size == run.Size &&
                runs.back().Bold == run.Bold)
                runs.back().Text += run.Text;
            else
                runs.push_back(run);
        }
    }
    return runs;
}

// The view's text, each line break as LF; a long line that went on in further blocks is whole.
inline QString ViewText(const QPlainTextEdit* view)
{
    return TerminalViewLines(view->document()).join(QLatin1Char('\n'));
}

// Types commands into a command line whose history holds "AT+CWMODE?" and "AT+CIFSR": each
// Return, and each Enter of the keypad, sends once what was typed by the command line's own rules.
inline void ExpectTypedCommandsSentAsTyped(QComboBox* box, QStringList& sent)
{
    const struct {
        const char* Typed;
        const char* Sent;
    } cases[] = {
        {"AT", "AT"}, {"at", "at"}, {"AT+C", "AT+C"}, {"at+cwmode", "at+cwmode"},
        {"at+cwmode?", "AT+CWMODE?"}, {"AT+GMR", "AT+GMR"},
    };
    sent.clear();
    for (const bool keypadEnter : {false, true}) {
        for (const auto& c : cases) {
            TypeCommand(box, QString::fromLatin1(c.Typed), keypadEnter);
            EXPECT_EQ(sent, QStringList{QString::fromLatin1(c.Sent)}) << c.Typed << (keypadEnter ? " Enter" : " Return");
            sent.clear();
        }
    }
}

class FrameTerminalTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ForgetSettings();
        Window = std::make_unique<TForm>();
        Store = new TXwFormSR(Window.get());
        Frame = CreateFrame();
    }

    // A frame as the main window sets it up, its surroundings answered by the test.
    TframeTerminal* CreateFrame()
    {
        auto* frame = new TframeTerminal(Window.get());
        frame->Timer1->stop();
        frame->FXwFormSr = Store;
        frame->AfterCreate();
        frame->Links.Autoscroll = [this] { return Autoscroll; };
        frame->Links.Colors = [this] { return Colors; };
        frame->Links.Timestamps = [this] { return Timestamps; };
        frame->Links.WindowVisible = [this] { return WindowVisible; };
        frame->Links.AvailableComPorts = [this] { return Ports; };
        frame->Links.ShowPortName = [this](const QString& name) { ShownPort = name; };
        frame->Links.SendStringWithoutLineEnd = [this](const QString& key) { SentKeys << key; };
        frame->RegisterSendStringCallback([this](const QString& abuf) { SentTexts << abuf; });
        frame->Memo1->clear();
        return frame;
    }

    static void ForgetSettings()
    {
        TRegistry reg;
        reg.OpenKey(TRegistry::ApplicationKey(), true);
        for (const char* key : {"recentCMDs", "ShowCRLF", "ShowNonPrintableVals", "FontSize", "ThemeLight", "ThemeDark",
                                "FontName", "cbxChangeFont_tag", "TermFontSize1", "TermFontSize2",
                                "log_term_save_path", "log_term_save_path_udp"})
            reg.DeleteValue(QString::fromLatin1(key));
    }

    void Receive(const QString& text) { Frame->TerminalTxRxString(text, false); }

    // The view's stretches of text, neighbours with the same format joined, line breaks left out.
    std::vector<TViewRun> Runs() const { return ViewRuns(Frame->Memo1); }

    QString ViewText() const { return ::ViewText(Frame->Memo1); }

    std::unique_ptr<TForm> Window;
    TXwFormSR* Store = nullptr;
    TframeTerminal* Frame = nullptr;

    bool Autoscroll = true;
    bool Colors = true;
    bool Timestamps = false;
    bool WindowVisible = true;
    QStringList Ports;
    QString ShownPort;
    QStringList SentKeys;
    QStringList SentTexts;
};

// Colours of the tables, by name, for readable expectations.
namespace TermColor {
inline const QColor Text(78, 78, 78);
inline const QColor DarkText(235, 235, 235);
inline const QColor Sent(0, 0, 255);
inline const QColor DarkSent(255, 255, 0);
inline const QColor Prefix(81, 128, 206);
inline const QColor Red(255, 0, 0);
inline const QColor Lime(0, 255, 0);
inline const QColor Yellow(255, 255, 0);
inline const QColor Fuchsia(255, 0, 255);
inline const QColor Aqua(0, 255, 255);
inline const QColor Green(0, 128, 0);
inline const QColor Blue(0, 0, 255);
inline const QColor White(255, 255, 255);
inline const QColor ByteParens(255, 128, 64);
inline const QColor CharParens(0, 128, 255);
} // namespace TermColor
