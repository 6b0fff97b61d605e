#include "DesktopFocus.h"

#include "TestWait.h"

#include <QApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <qguiapplication_platform.h>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

xcb_window_t XWindowOf(QWidget* window)
{
    return xcb_window_t(window->windowHandle()->winId());
}

bool Managed(TDesktopView& desktop, QWidget* window)
{
    if (!window->windowHandle())
        return false; // not shown yet
    const std::vector<quint32> stack = desktop.Stacking();
    return std::find(stack.begin(), stack.end(), XWindowOf(window)) != stack.end();
}

bool HasTheKeyboard(TDesktopView& desktop, QWidget* window)
{
    return QGuiApplication::focusWindow() == window->windowHandle() && desktop.ActiveWindow() == XWindowOf(window);
}

bool CaughtUpWithTheWindowManager()
{
    // Asked on the program's own connection, so the window manager gets the question after
    // everything the program sent before it.
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11)
        return false;
    // The first answer comes after the window manager's own requests that the program's caused
    // (a window framed, the keyboard given to it); handling what came of them, the program may
    // ask for more (an activation it held back until its window was mapped), which the second
    // answer covers, and the second sync what came of that.
    for (int round = 0; round < 2; ++round) {
        if (!WindowManagerAnswered(x11->connection()))
            return false;
        QGuiApplication::sync(); // every event sent to the program up to here is handled
    }
    return true;
}

bool PressKeyWithTheKeyboard(TDesktopView& desktop, QWidget* window, Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    if (!WaitUntil([&] { return HasTheKeyboard(desktop, window); }, WindowSystemStepMs))
        return false;
    QTest::keyClick(window->windowHandle(), key, modifiers);
    return true;
}

void AnswerFileDialog(TDesktopView& desktop, std::optional<QString> name, int& seen)
{
    QTimer::singleShot(0, [&desktop, name, &seen] {
        QWidget* dialog = nullptr;
        const bool up = WaitUntil([&] {
            dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            return dialog && HasTheKeyboard(desktop, dialog);
        }, WindowSystemStepMs);
        EXPECT_TRUE(up) << "no file dialog came up";
        if (!up)
            return;
        seen++;
        QWindow* window = dialog->windowHandle();
        if (!name) {
            QTest::keyClick(window, Qt::Key_Escape);
            return;
        }
        for (const QChar c : *name)
            QTest::keyClick(window, c.toLatin1());
        QTest::keyClick(window, Qt::Key_Return);
    });
}
