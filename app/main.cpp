#include "PortReleaseServer.h"
#include "ProgramSetup.h"
#include "TRegistry.h"
#include "TThread.h"
#include "Unit1.h"
#include "UpdateWizard.h"

#include <QApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {
int StopSignalPipe[2] = {-1, -1};

void OnStopSignal(int)
{
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(StopSignalPipe[1], &byte, 1);
    errno = saved;
}

// Logout, kill and Ctrl+C close the main window as its close box does, so the settings are
// stored and the port is let go. The handler resets itself: a second signal ends the program
// at once, should closing hang.
void CloseOnStopSignals(QWidget* window)
{
    if (::pipe2(StopSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto* notifier = new QSocketNotifier(StopSignalPipe[0], QSocketNotifier::Read, window);
    QObject::connect(notifier, &QSocketNotifier::activated, window, [window] {
        char bytes[16];
        while (::read(StopSignalPipe[0], bytes, sizeof bytes) > 0) {
        }
        window->close();
    });
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    SetUpApplication();

    CreateProgramWindows();
    CloseOnStopSignals(Form1);
    TPortReleaseServer portRelease(Form1->Handle());
    if (!portRelease.Listen())
        std::fprintf(stderr, "OrvikEspTerminal: %s\n", qPrintable(portRelease.ErrorString()));

    Form1->show();
    const int rc = app.exec();
    FreeProgramWindows();
    // A module check started just before closing may still be waiting for its answer.
    TThread::WaitForRunningThreads();
    // After an update the new program starts only now: settings stored, port and socket free.
    portRelease.Close();
    TRegistry::Flush();
    StartPendingRestart();
    return rc;
}
