#include "DesktopFocus.h"

#include "TestWait.h"

#include <QApplication>
#include <QFileDialog>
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

void AnswerFileDialog(TDesktopView& desktop, std::optional<QString> name, int& seen)
{
    QTimer::singleShot(0, [&desktop, name, &seen] {
        QWidget* dialog = nullptr;
        const bool up = WaitUntil([&] {
            dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            return dialog && HasTheKeyboard(desktop, dialog);
        }, 10000);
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
