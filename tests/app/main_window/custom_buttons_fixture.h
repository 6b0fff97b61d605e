#pragma once

#include <QTest>
#include <QWidget>
#include <QWindow>

// A click on the control, delivered to its window as the mouse delivers it.
inline void ClickInWindow(QWidget* control)
{
    QWidget* window = control->window();
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, control->mapTo(window, control->rect().center()));
}
