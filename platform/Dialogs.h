#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

// Message-box flags and results with their Windows values, so callers read as the
// original program's do.
enum : unsigned {
    MB_OK = 0x0,
    MB_OKCANCEL = 0x1,
    MB_ABORTRETRYIGNORE = 0x2,
    MB_YESNOCANCEL = 0x3,
    MB_YESNO = 0x4,
    MB_RETRYCANCEL = 0x5,
    MB_ICONERROR = 0x10,
    MB_ICONSTOP = MB_ICONERROR,
    MB_ICONHAND = MB_ICONERROR,
    MB_ICONQUESTION = 0x20,
    MB_ICONWARNING = 0x30,
    MB_ICONEXCLAMATION = MB_ICONWARNING,
    MB_ICONINFORMATION = 0x40,
    MB_ICONASTERISK = MB_ICONINFORMATION,
    MB_DEFBUTTON2 = 0x100,
    MB_SYSTEMMODAL = 0x1000,
    MB_TASKMODAL = 0x2000,
    MB_TOPMOST = 0x40000,
};
enum : int { IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7 };

// A modal message box; returns the pressed button (IDOK...). A nullptr parent centres
// it on the screen. Runs on the main thread only.
int MessageBox(QWidget* parent, const QString& text, const QString& caption, unsigned flags);

// A plain box with the application's title and an OK button.
void ShowMessage(const QString& text);

// A one-line input box; returns false when cancelled. value is the initial text and the result.
bool InputQuery(const QString& caption, const QString& prompt, QString& value);

// File dialogs; an empty result means cancelled. A default suffix (without the dot) is added
// to a typed name that has none, so "s1" opens "s1.asc".
QString OpenFileDialog(QWidget* parent, const QString& caption, const QString& dir, const QString& filter,
                       const QString& defaultSuffix = {});
QString SaveFileDialog(QWidget* parent, const QString& caption, const QString& dir, const QString& filter,
                       const QString& defaultSuffix = {});

// Test hooks: when set, the hook answers in place of the modal dialog. Each dialog kind
// has its own; a box records its text, caption and flags in the hook's arguments.
struct TDialogHooks {
    std::function<int(const QString& text, const QString& caption, unsigned flags)> MessageBox;
    std::function<bool(const QString& caption, const QString& prompt, QString& value)> InputQuery;
    std::function<QString(const QString& caption, const QString& dir, const QString& filter, bool save)> FileDialog;
};
TDialogHooks& DialogHooks();
