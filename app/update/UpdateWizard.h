#pragma once

#include "WebUpdate.h"

#include <QDialog>
#include <QPointer>

class QLabel;
class QNetworkAccessManager;
class QProgressBar;
class QPushButton;

// Downloads and applies an update: reads the control file, downloads the program file it
// names, checks its SHA-256, puts it in place of ProgramFile and restarts the program.
// The window is not modal; all network work runs in the background on the main thread.
// Closing it cancels the work: nothing is replaced after that.
class TWebUpdateWizard : public QDialog {
    Q_OBJECT
public:
    explicit TWebUpdateWizard(QWidget* parent = nullptr);

    // The settings and the restart hook; not owned.
    TWebUpdate* WebUpdate = nullptr;
    // The file the update replaces; the running program's file unless set.
    QString ProgramFile;
    // A larger program file is refused.
    qint64 MaxProgramBytes = MaxProgramFileBytes;

    // Opens the window; with start true the work begins at once.
    void Execute(bool start);

    // What the window tells the user at this moment.
    QString StatusText() const;
    // The work has ended (with or without an update).
    bool Done() const { return FDone; }
    // A download is under way.
    bool Downloading() const;

    QLabel* lbStatus() const { return FStatus; }
    QProgressBar* pbProgress() const { return FProgress; }

    // Closes the window; a running check or download is cancelled.
    void done(int result) override;

private:
    void StartCheck();
    void ControlFileArrived();
    void ProgramFileArrived();
    void Install(const QByteArray& program);
    void Restart();
    void ShowStatus(const QString& text);
    void Finish(const QString& text);
    TWebDownload* Get(const QUrl& url, qint64 maxBytes, int deadlineMs);
    // Downloads only from an https address or from the server the user configured.
    bool TrustedAddress(const QUrl& url) const;

    QNetworkAccessManager* FManager;
    QPointer<TWebDownload> FDownload;
    TUpdateControl FControl;
    QLabel* FStatus;
    QString FStatusText;
    QProgressBar* FProgress;
    QPushButton* FStartButton;
    QPushButton* FCloseButton;
    bool FDone = false;
};

// The updated program to start once this one has stored its settings and let go of the
// serial port and the port-release socket; empty when no update asked for a restart.
QString PendingRestartProgram();
// Starts that program, once; the main block calls it last.
void StartPendingRestart();
