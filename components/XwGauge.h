#pragma once

#include "Events.h"

#include <QProgressBar>
#include <functional>

using TMouseEvent = std::function<void(TObject* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(TObject* Sender, Qt::KeyboardModifiers Shift, int X, int Y)>;

// A progress bar that also reports the mouse.
class TXwGauge : public QProgressBar {
    Q_OBJECT
public:
    explicit TXwGauge(QWidget* parent = nullptr);

    int MinValue() const { return minimum(); }
    void SetMinValue(int value) { setMinimum(value); }
    int MaxValue() const { return maximum(); }
    void SetMaxValue(int value) { setMaximum(value); }
    int Progress() const { return value(); }
    // Qt draws a change only once it amounts to a chunk of the bar, which would leave the
    // bar short of its last value: every change is drawn.
    void SetProgress(int value)
    {
        if (value == Progress())
            return;
        setValue(value);
        update();
    }

    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TMouseEvent OnMouseDown;
    TMouseMoveEvent OnMouseMove;
    TMouseEvent OnMouseUp;
    TNotifyEvent OnMouseEnter;
    TNotifyEvent OnMouseLeave;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
};
