/*
 * Sets the application-wide override cursor. When busy, it reuses an existing override rather than
 * stacking another. When idle, it unwinds every level.
 */
#include "ScreenCursor.h"

#include <QApplication>

void SetScreenCursor(bool busy)
{
    if (!busy) {
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
    } else if (QApplication::overrideCursor()) {
        QApplication::changeOverrideCursor(Qt::WaitCursor);
    } else {
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
}
