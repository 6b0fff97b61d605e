#pragma once

#include "WebUpdate.h"

#include <QDialog>
#include <QPointer>

class QLabel;
class QNetworkAccessManager;
class QNetworkReply;
class QProgressBar;
class QPushButton;

// Downloads and applies an update: reads the control file, downloads the program file it
// names, checks its SHA-256, puts it in place of ProgramFile and restarts the program.
// The window is not modal; all network work runs in the background on the main thread.
class TWebUpdateWizard : public QDialog {
    Q_OBJECT
public:
    explicit TWebUpdateWizard(QWidget* parent = nullptr);

    // The settings and the restart hook; not owned.
    TWebUpdate* WebUpdate = nullptr;
    // The file the update replaces; the running program's file unless set.
    QString ProgramFile;

    // Opens the window; with start true the work begins at once.
    void Execute(bool start);

    // What the window tells the user at this moment.
    QString StatusText() const;
    // The work has ended (with or without an update).
    bool Done() const { return FDone; }

private:
    void StartCheck();
    void ControlFileArrived(QNetworkReply* reply);
    void ProgramFileArrived(QNetworkReply* reply);
    void Install(const QByteArray& program);
    void Finish(const QString& text);
    QNetworkReply* Get(const QUrl& url);
    // Downloads only from an https address or from the server the user configured.
    bool TrustedAddress(const QUrl& url) const;

    QNetworkAccessManager* FManager;
    QPointer<QNetworkReply> FReply;
    TUpdateControl FControl;
    QLabel* FStatus;
    QProgressBar* FProgress;
    QPushButton* FStartButton;
    QPushButton* FCloseButton;
    bool FDone = false;
};
