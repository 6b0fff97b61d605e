#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <exception>

class QAbstractButton;
class QAbstractScrollArea;
class QWidget;

// Sets a radio button (or any checkable button) without running its click handlers.
void SetRadioCheckedSilent(QAbstractButton* button, bool Checked);

// Waits ms milliseconds in total while the main thread's events go on being handled;
// never returns early because of them.
void DelayWithMessages(quint32 ms);

// The application's modal message box; returns the pressed button (IDOK...).
int ShowMsgBox(const QString& Text, const QString& Caption, int Flags);
// The same box, for the one information box of the program.
int ShowInfoBox(const QString& Text, const QString& Caption, int Flags);

// Enables or disables the direct children of a panel (a plain QFrame) or a group box;
// any other control is left alone.
void SetChildControlsEnabled(QWidget* control, bool Enabled);

// Scrolls a text view to its last line.
void ScrollRichEditToEnd(QAbstractScrollArea* edit);

// "ver: major.minor.build" of the program file's version.
QString GetVersionText();

// Keeps a window above all others, or lets it go back among them.
void SetStayOnTop(QWidget* window, bool OnTop, bool Activate);

// Size of the first file matching the name (wildcards allowed), low 32 bits only; -1 when none.
qint64 GetFileSizeByName(const QString& name);

// Moves a window whose centre lies on no monitor to the middle of the primary one, and keeps
// it from hanging partly off the screen or being larger than it.
void EnsureFormOnScreen(QWidget* form);

// The font family to use for one the layout names (a Windows font such as "Consolas"):
// that family when the system has it, else the system's fixed-width one (fontconfig's
// "monospace"). The list form is for font boxes: the names the system has, and the
// fixed-width family once in place of those it lacks.
QString FontFamilyOrFixed(const QString& family);
QStringList FontFamiliesOrFixed(const QStringList& families);

// What a caught exception says; unknownText for one that is no std::exception.
QString ExceptionText(const std::exception_ptr& error, const QString& unknownText);
