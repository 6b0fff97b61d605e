#pragma once

// Keys as a keyboard gives them: each goes to the window, which offers it to its shortcuts
// and then hands it to its focus widget (for an editable combo box the box, not its line
// edit). Text is typed one key press per character carrying it as the key's text, whatever
// the character (QTest's typing takes Latin-1 only).

#include "TestWait.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QTest>
#include <QWindow>

// Puts the keyboard focus on control in its shown, active window, as a click or Tab would;
// false when it did not get there.
[[nodiscard]] inline bool FocusOn(QWidget* control)
{
    QWidget* window = control->window();
    window->show();
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window, WindowSystemStepMs))
        return false;
    control->setFocus(Qt::OtherFocusReason);
    QWidget* focus = control;
    while (focus->focusProxy())
        focus = focus->focusProxy();
    return WaitUntil([focus] { return QApplication::focusWidget() == focus; });
}

// One key pressed and released on the keyboard of the window that control is in.
inline void PressKey(QWidget* control, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                     const QString& text = QString())
{
    QTest::sendKeyEvent(QTest::Click, control->window()->windowHandle(), key, text, modifiers);
}

inline void PressReturn(QWidget* control)
{
    PressKey(control, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
}

// The Enter key of the numeric keypad.
inline void PressKeypadEnter(QWidget* control)
{
    PressKey(control, Qt::Key_Enter, Qt::KeypadModifier, QStringLiteral("\r"));
}

// Types text into whatever has the focus in control's window.
inline void TypeKeys(QWidget* control, const QString& text)
{
    for (const QChar c : text) {
        const Qt::Key key = c.unicode() < 0x80 ? QTest::asciiToKey(char(c.unicode())) : Qt::Key_unknown;
        PressKey(control, key, Qt::NoModifier, QString(c));
    }
}

// Puts the focus on control and types text there.
inline void TypeText(QWidget* control, const QString& text)
{
    ASSERT_TRUE(FocusOn(control));
    TypeKeys(control, text);
}

// Types over the text of an editable box as a user does: Ctrl+A selects what it holds.
inline void TypeOver(QComboBox* box, const QString& text)
{
    ASSERT_TRUE(FocusOn(box));
    PressKey(box, Qt::Key_A, Qt::ControlModifier);
    TypeKeys(box, text);
}

// Types over a command line (the last command stays in it) and ends it with Return, or with
// the keypad's Enter.
inline void TypeCommand(QComboBox* box, const QString& text, bool keypadEnter = false)
{
    TypeOver(box, text);
    if (keypadEnter)
        PressKeypadEnter(box);
    else
        PressReturn(box);
}
