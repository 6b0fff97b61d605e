#pragma once

// Which window has the keyboard on a test's own desktop, and a user's answer to a file dialog
// shown there.

#include "OpenboxDesktop.h"

#include <QString>
#include <Qt>

#include <optional>

class QWidget;

// The X window a window shows in now. A change of stay-on-top makes a new one, which
// QWidget::winId() does not follow; the window's QWindow does.
xcb_window_t XWindowOf(QWidget* window);

// The window manager has taken the window on: it is in the stacking list.
bool Managed(TDesktopView& desktop, QWidget* window);

// Active as the window manager and the program both see it: the window has the keyboard.
// (QApplication::activeWindow() is left out: when a file dialog's completion list was still
// open as the dialog closed, Qt's widgets keep no active window, whichever it is.)
bool HasTheKeyboard(TDesktopView& desktop, QWidget* window);

// The window manager has done everything the program asked of it so far, and what came of it
// (a window framed, the keyboard moved) has reached the program; false when it did not answer.
[[nodiscard]] bool CaughtUpWithTheWindowManager();

// Presses the key on the window's keyboard once the window has it, checked right before the
// key; false, with no key pressed, when the window did not get the keyboard.
[[nodiscard]] bool PressKeyWithTheKeyboard(TDesktopView& desktop, QWidget* window, Qt::Key key,
                                           Qt::KeyboardModifiers modifiers = Qt::NoModifier);

// Once a file dialog is up and has the keyboard, types the name into it and presses Return,
// or presses Esc when no name is given, as the user does; seen counts the dialogs answered.
// Call it just before the action that opens the dialog.
void AnswerFileDialog(TDesktopView& desktop, std::optional<QString> name, int& seen);
