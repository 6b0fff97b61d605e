/*
 * Passes the progress bar's mouse events to optional callback members after Qt's own handling,
 * with the button, modifiers and point in widget coordinates.
 */
#include "XwGauge.h"

#include <QMouseEvent>

TXwGauge::TXwGauge(QWidget* parent) : QProgressBar(parent)
{
    // Turned on so the bar shows its text.
    setTextVisible(true);
}

void TXwGauge::mousePressEvent(QMouseEvent* event)
{
    // Qt's handling runs first; the callbacks come after it.
    QProgressBar::mousePressEvent(event);
    if (OnMouseDown)
        OnMouseDown(this, event->button(), event->modifiers(), event->position().toPoint().x(), event->position().toPoint().y());
}

void TXwGauge::mouseReleaseEvent(QMouseEvent* event)
{
    QProgressBar::mouseReleaseEvent(event);
    if (OnMouseUp)
        OnMouseUp(this, event->button(), event->modifiers(), event->position().toPoint().x(), event->position().toPoint().y());
    // A click is a left-button release inside the bar; only the release point is checked, not
    // where the press began.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && OnClick)
        OnClick(this);
}

void TXwGauge::mouseDoubleClickEvent(QMouseEvent* event)
{
    QProgressBar::mouseDoubleClickEvent(event);
    if (OnDblClick)
        OnDblClick(this);
}

void TXwGauge::mouseMoveEvent(QMouseEvent* event)
{
    QProgressBar::mouseMoveEvent(event);
    if (OnMouseMove)
        OnMouseMove(this, event->modifiers(), event->position().toPoint().x(), event->position().toPoint().y());
}

void TXwGauge::enterEvent(QEnterEvent* event)
{
    QProgressBar::enterEvent(event);
    if (OnMouseEnter)
        OnMouseEnter(this);
}

void TXwGauge::leaveEvent(QEvent* event)
{
    QProgressBar::leaveEvent(event);
    if (OnMouseLeave)
        OnMouseLeave(this);
}
