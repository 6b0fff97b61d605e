// Start-up time: from process start until the main window's first frame is on screen, against
// a program that shows one empty Qt window, both measured in this run. Each run is a fresh
// process: a first start with a fresh settings folder, and a second start in the folder the
// first one left (settings and window places stored). The median of several runs is reported.
// Both start on a desktop of the benchmark's own, as on a user's: an X server (Xvfb) with a
// window manager (openbox), which frames and maps each window before it may draw.
//
//   bench_startup [runs]        measure (default 7 runs of each)
//   bench_startup --child bare  one bare-window start, reports when shown
//   bench_startup --child app   one program start, reports when shown
#include "BenchSupport.h"
#include "../tests/support/OpenboxDesktop.h"
#include "ProgramSetup.h"
#include "Unit1.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr const char* ShownMark = "shown";

// Reports once the shown window is exposed and its first frame painted: on the event loop's
// first pass after the expose, ahead of work the window queued for then, as it is installed
// after the show and so sees the expose first. Then ends the process.
class TShownReport : public QObject {
public:
    explicit TShownReport(QWidget* window) : QObject(window), FWindow(window)
    {
        if (Exposed())
            PostReport();
        else
            qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Expose && watched == FWindow->windowHandle() && Exposed()) {
            qApp->removeEventFilter(this);
            PostReport();
        }
        return false;
    }

private:
    bool Exposed() const { return FWindow->windowHandle() && FWindow->windowHandle()->isExposed(); }

    void PostReport()
    {
        QMetaObject::invokeMethod(this, [] {
            std::printf("%s\n", ShownMark);
            std::fflush(stdout);
            QCoreApplication::exit(0);
        }, Qt::QueuedConnection);
    }

    QWidget* FWindow;
};

int RunChild(int argc, char** argv, bool program)
{
    QApplication app(argc, argv);
    if (!program) {
        QWidget window;
        window.show();
        new TShownReport(&window);
        return app.exec();
    }
    SetUpApplication();
    CreateProgramWindows();
    Form1->show();
    new TShownReport(Form1);
    const int rc = app.exec();
    FreeProgramWindows();
    return rc;
}

// Milliseconds from starting the child until it reports its window shown; -1 on failure.
double TimeOneStart(const QString& self, const QString& mode, const QString& display, const QString& configHome)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    child.setProcessEnvironment(env);
    QElapsedTimer timer;
    timer.start();
    child.start(self, {QStringLiteral("--child"), mode});
    QByteArray output;
    while (!output.contains(ShownMark)) {
        if (!child.waitForReadyRead(30000))
            return -1;
        output += child.readAllStandardOutput();
    }
    const double ms = timer.nsecsElapsed() / 1e6;
    child.waitForFinished(30000);
    return ms;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && QByteArray(argv[1]) == "--child")
        return RunChild(argc, argv, QByteArray(argv[2]) == "app");

    const TPrivateHome home; // the children start from it too
    QCoreApplication app(argc, argv);
    if (const QString missing = TOpenboxDesktop::Missing(); !missing.isEmpty()) {
        std::printf("startup: needs %s (scripts/deps.sh installs them)\n", qPrintable(missing));
        return 1;
    }
    const TOpenboxDesktop desktop;
    if (!desktop.Ready()) {
        std::printf("startup: Xvfb with openbox did not start\n");
        return 1;
    }
    std::printf("startup: on a desktop of its own, Xvfb %s with openbox\n", qPrintable(desktop.Display()));
    const int runs = argc >= 2 ? std::max(1, QByteArray(argv[1]).toInt()) : 7;
    const QString self = QCoreApplication::applicationFilePath();
    std::vector<double> bare, first, second;
    for (int i = 0; i < runs; ++i) {
        const QTemporaryDir bareConfig, config;
        bare.push_back(TimeOneStart(self, QStringLiteral("bare"), desktop.Display(), bareConfig.path()));
        first.push_back(TimeOneStart(self, QStringLiteral("app"), desktop.Display(), config.path()));
        second.push_back(TimeOneStart(self, QStringLiteral("app"), desktop.Display(), config.path()));
        std::printf("run %d: bare window %.1f ms, first start %.1f ms, second start %.1f ms\n", i + 1, bare.back(),
                    first.back(), second.back());
    }
    for (const std::vector<double>* starts : {&bare, &first, &second})
        if (std::count(starts->begin(), starts->end(), -1.0)) {
            std::printf("startup: a start did not report its window\n");
            return 1;
        }
    const double bareMs = Median(bare);
    std::printf("startup: bare Qt window %.0f ms\n", bareMs);
    std::printf("startup: first start %.0f ms, %.2f times a bare Qt window\n", Median(first), Median(first) / bareMs);
    std::printf("startup: second start %.0f ms, %.2f times a bare Qt window\n", Median(second), Median(second) / bareMs);
    return 0;
}
